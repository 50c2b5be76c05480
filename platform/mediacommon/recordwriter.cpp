#include "recordwriter.h"

#include "aviprogress.h"
#include "mp4writershape.h"
#include "recordtimes.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The AVI progress is written after a second of the stream's time or this many bytes, whichever
// comes first: a cut file has at most that much to count past its record.
constexpr int64_t kProgressMs = 1000;
constexpr uint64_t kProgressBytes = 2 * 1024 * 1024;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Calls fn(id, data offset, data size) for the chunks in [from, to) of a buffer.
template <typename Fn>
void ForEachChunk(const std::vector<uint8_t>& b, uint64_t from, uint64_t to, Fn fn)
{
    to = std::min<uint64_t>(to, b.size());
    for (int i = 0; i < 256 && from + 8 <= to; ++i) {
        const uint32_t n = Le32(b.data() + from + 4);
        if (!fn(b.data() + from, from + 8, n))
            return;
        from += 8 + uint64_t(n) + (n & 1);
    }
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Calls fn(type, start, end) for each NAL unit of an Annex B buffer; start points at the NAL header.
template <typename Fn>
void ForEachNal(const uint8_t* d, size_t n, Fn fn)
{
    size_t i = 0;
    auto nextStart = [&](size_t from) -> size_t {
        for (size_t k = from; k + 3 <= n; ++k)
            if (d[k] == 0 && d[k + 1] == 0 && d[k + 2] == 1)
                return k;
        return n;
    };
    i = nextStart(0);
    while (i < n) {
        const size_t s = i + 3;
        size_t e = nextStart(s);
        const size_t next = e;
        while (e > s && d[e - 1] == 0)
            --e;
        if (s < e)
            fn(d + s, d + e);
        i = next;
    }
}
} // namespace

CRecordWriter::~CRecordWriter()
{
    Close();
}

std::vector<uint8_t> CRecordWriter::ExtractParameterSets(EMediaCodec codec, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    ForEachNal(data, size, [&](const uint8_t* s, const uint8_t* e) {
        bool keep;
        if (codec == EMediaCodec::H265) {
            const int t = (s[0] >> 1) & 0x3f;
            keep = t == 32 || t == 33 || t == 34;
        } else {
            const int t = s[0] & 0x1f;
            keep = t == 7 || t == 8;
        }
        if (keep) {
            static const uint8_t kStart[4] = {0, 0, 0, 1};
            out.insert(out.end(), kStart, kStart + 4);
            out.insert(out.end(), s, e);
        }
    });
    return out;
}

bool CRecordWriter::Open(const std::string& path, int format, std::string* error)
{
    Close();
    if (format < 0 || format > 2) {
        SetError(error, "unknown record format " + std::to_string(format));
        return false;
    }
    m_format = ERecordFormat(format);
    m_path = path;
    m_started = m_headerWritten = false;
    m_pending.clear();
    m_lastPts = -1;
    m_resync = false;
    m_videoWritten = m_skipped = 0;
    m_failure.clear();
    m_parser.Reset();
    if (m_format == ERecordFormat::Raw) {
        // "e": not inherited by programs started while it records.
        m_raw = std::fopen(path.c_str(), "wbe");
        if (!m_raw) {
            SetError(error, "cannot create " + path + ": " + std::strerror(errno));
            return false;
        }
        // Each frame is one write of its own: nothing waits in our memory for a crash to lose.
        std::setvbuf(m_raw, nullptr, _IONBF, 0);
    } else {
        const char* muxer = m_format == ERecordFormat::Avi ? "avi" : "mp4";
        if (avformat_alloc_output_context2(&m_fmt, nullptr, muxer, path.c_str()) < 0 || !m_fmt) {
            SetError(error, std::string("no ") + muxer + " muxer");
            return false;
        }
        const bool opened = m_format == ERecordFormat::Mp4 ? m_fragments.Open(path, error)
                                                           : avio_open(&m_fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
        if (!opened) {
            if (m_format != ERecordFormat::Mp4)
                SetError(error, "cannot create " + path);
            avformat_free_context(m_fmt);
            m_fmt = nullptr;
            return false;
        }
        if (m_format == ERecordFormat::Mp4) {
            m_fmt->pb = m_fragments.Io();
            m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        // Each packet (MP4: each finished fragment) goes to the system as it is written.
        m_fmt->flush_packets = 1;
    }
    struct stat made = {};
    m_madeDevice = m_madeInode = 0;
    if (::stat(path.c_str(), &made) == 0) {
        m_madeDevice = uint64_t(made.st_dev);
        m_madeInode = uint64_t(made.st_ino);
    }
    m_open = true;
    return true;
}

bool CRecordWriter::IsMade(int fd) const
{
    struct stat st = {};
    const int r = fd >= 0 ? ::fstat(fd, &st) : ::stat(m_path.c_str(), &st);
    return r == 0 && uint64_t(st.st_dev) == m_madeDevice && uint64_t(st.st_ino) == m_madeInode;
}

bool CRecordWriter::Write(const SMediaFrame& frame, std::string* error)
{
    if (!m_open) {
        SetError(error, "not open");
        return false;
    }
    if (Failed()) {
        SetError(error, m_failure);
        return false;
    }
    const SFrameHeader& h = frame.header;
    if (!m_started) {
        if (h.kind != EFrameKind::Key) {
            ++m_skipped;
            return true;
        }
        m_started = true;
        m_first = h;
    }
    if (m_format == ERecordFormat::Raw) {
        std::vector<uint8_t> bytes = SerializeFrame(frame);
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_raw) != bytes.size())
            return Fail("cannot write " + m_path + ": " + std::strerror(errno), error);
        if (h.IsVideo())
            ++m_videoWritten;
        return true;
    }
    if (!h.IsVideo() || h.codec != m_first.codec || h.width != m_first.width || h.height != m_first.height
        || h.IsProtected()) {
        ++m_skipped;
        return true;
    }
    if (!m_headerWritten) {
        m_pending.push_back(frame);
        if (!RateKnown())
            return true;
        return StartContainer(error);
    }
    return WritePacket(frame, error);
}

bool CRecordWriter::WriteStream(const uint8_t* data, size_t length, std::string* error)
{
    if (!m_open) {
        SetError(error, "not open");
        return false;
    }
    m_parser.Feed(data, length);
    for (;;) {
        SMediaFrame frame;
        const CFrameParser::EResult r = m_parser.Next(frame);
        if (r == CFrameParser::EResult::NeedMore)
            return true;
        if (r == CFrameParser::EResult::Error) {
            ++m_skipped;
            continue;
        }
        if (!Write(frame, error))
            return false;
    }
}

bool CRecordWriter::RateKnown() const
{
    // Live time stamps are taken when a picture is sent, so one step between two pictures says
    // little: the rate is measured over a second of pictures (or as many as are held at most).
    if (m_pending.size() < 2)
        return false;
    const int64_t span = TimeStepMs(m_pending.back().header.timestampMs, m_pending.front().header.timestampMs,
                                    int64_t(1) << 40);
    return span >= kRateWindowMs || m_pending.size() >= kMaxPendingFrames;
}

bool CRecordWriter::StartContainer(std::string* error)
{
    if (m_pending.size() >= 2) {
        // Steps between pictures, leaving out gaps (a recording that jumps on, a stall): a gap
        // says nothing of the rate.
        int64_t span = 0, steps = 0, shortest = 0;
        for (size_t i = 1; i < m_pending.size(); ++i) {
            const int64_t step = TimeStepMs(m_pending[i].header.timestampMs, m_pending[i - 1].header.timestampMs,
                                            int64_t(1) << 40);
            if (step <= 0)
                continue;
            shortest = shortest == 0 ? step : std::min(shortest, step);
            if (step <= kGapMs) {
                span += step;
                ++steps;
            }
        }
        if (steps == 0 && shortest > 0) { // pictures further apart than a gap: one step is all there is
            span = shortest;
            steps = 1;
        }
        // Rounded up: a rate a little too high leaves empty ticks, one too low would have to
        // push every picture a tick on and the file would last longer than the recording.
        if (span > 0)
            m_fps = int((steps * 1000 + span - 1) / span);
        m_fps = std::max(1, std::min(m_fps, 120));
    }
    AVStream* st = avformat_new_stream(m_fmt, nullptr);
    if (!st) {
        SetError(error, "cannot add a stream");
        return false;
    }
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = m_first.codec == EMediaCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    st->codecpar->width = m_first.width;
    st->codecpar->height = m_first.height;
    st->codecpar->format = AV_PIX_FMT_YUV420P;
    if (m_format == ERecordFormat::Avi && m_first.codec == EMediaCodec::H265)
        st->codecpar->codec_tag = MKTAG('H', 'E', 'V', 'C'); // the tag common players look for
    const std::vector<uint8_t> ps = ExtractParameterSets(m_first.codec, m_pending[0].payload.data(),
                                                         m_pending[0].payload.size());
    if (!ps.empty()) {
        st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(ps.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(st->codecpar->extradata, ps.data(), ps.size());
        st->codecpar->extradata_size = int(ps.size());
    }
    st->time_base = m_format == ERecordFormat::Avi ? AVRational{1, m_fps} : AVRational{1, 1000};
    st->avg_frame_rate = AVRational{m_fps, 1};
    st->r_frame_rate = AVRational{m_fps, 1};
    // The first picture's time goes into the head, where the index reads when the file plays
    // from (a container's own times count from its first picture).
    av_dict_set(&m_fmt->metadata, CRecordTimes::kNoteKey, CRecordTimes::Note(m_first.timestampMs).c_str(), 0);
    AVDictionary* options = nullptr;
    if (m_format == ERecordFormat::Mp4) {
        // Fragments that each carry their own sample index and start time (tfdt, counted from
        // the file's start): a cut file plays up to its last whole fragment.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", kFragmentMs * 1000, 0);
    }
    const int r = avformat_write_header(m_fmt, &options);
    av_dict_free(&options);
    if (r < 0)
        return Fail("cannot write the file header of " + m_path + ": " + AvError(r), error);
    m_headerWritten = true;
    if (m_format == ERecordFormat::Mp4) {
        // Our mark right after the moov, through the muxer's own output so the places it notes
        // later (its fragments' index at the end) stay true; every reader skips a free box.
        const std::vector<uint8_t> mark = CMp4WriterShape::Mark();
        avio_write(m_fmt->pb, mark.data(), int(mark.size()));
    }
    if (!CommitFragments(error))
        return false;
    if (m_format == ERecordFormat::Avi)
        PrepareProgress();
    std::vector<SMediaFrame> pending;
    pending.swap(m_pending);
    for (const SMediaFrame& f : pending)
        if (!WritePacket(f, error))
            return false;
    return true;
}

bool CRecordWriter::WritePacket(const SMediaFrame& frame, std::string* error)
{
    AVStream* st = m_fmt->streams[0];
    // A recording spans far less than a century; larger jumps are outside data gone wrong.
    const int64_t ms = TimeStepMs(frame.header.timestampMs, m_first.timestampMs, int64_t(1) << 40);
    // Timestamps go into the stream's own time base; a jump back or a repeat is moved one tick on.
    const bool avi = m_format == ERecordFormat::Avi;
    int64_t due = avi ? (ms * m_fps + 500) / 1000 : ms;
    due = av_rescale_q(due, avi ? AVRational{1, m_fps} : AVRational{1, 1000}, st->time_base);
    const int64_t pts = std::max(due, m_lastPts + 1);
    // Pictures that come faster than the file's rate run ahead of their time; past half a second
    // the rest of the group is left out, so the file never lasts longer than the recording.
    const int64_t slack = av_rescale_q(1000, AVRational{1, 2000}, st->time_base);
    const bool key = frame.header.kind == EFrameKind::Key;
    if (pts - due > std::max<int64_t>(1, slack))
        m_resync = true;
    else if (m_resync && key)
        m_resync = false;
    if (m_resync) {
        ++m_skipped;
        return true;
    }
    m_lastPts = pts;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(frame.payload.size())) < 0) {
        av_packet_free(&pkt);
        SetError(error, "out of memory");
        return false;
    }
    std::memcpy(pkt->data, frame.payload.data(), frame.payload.size());
    pkt->stream_index = 0;
    pkt->pts = pkt->dts = pts;
    pkt->duration = av_rescale_q(1, AVRational{1, m_fps}, st->time_base);
    if (key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    const size_t bytes = frame.payload.size();
    const int r = av_write_frame(m_fmt, pkt);
    av_packet_free(&pkt);
    if (r < 0) {
        WriteProgress(); // what was written before this picture, should the last record lag
        return Fail("cannot write " + m_path + ": " + AvError(r), error);
    }
    if (!CommitFragments(error))
        return false;
    ++m_videoWritten;
    if (avi && m_progressFd >= 0) {
        // The muxer fills skipped ticks with empty chunks, so the count is that of its ticks.
        const uint64_t before = m_chunks;
        const uint64_t empty = before > 0 && uint64_t(pts) > before ? uint64_t(pts) - before : 0;
        m_chunks = before + empty + 1;
        const uint64_t end = uint64_t(avio_tell(m_fmt->pb));
        // More than the chunks: the muxer closed a RIFF (its indexes) and began the next one.
        const bool switched = end != m_chunksEnd + 8 * empty + 8 + bytes + (bytes & 1);
        m_chunksEnd = end;
        if (switched || m_recordedPts < 0 || end - m_recordedEnd >= kProgressBytes
            || av_rescale_q(pts - m_recordedPts, st->time_base, AVRational{1, 1000}) >= kProgressMs)
            WriteProgress();
    }
    return true;
}

void CRecordWriter::PrepareProgress()
{
    CloseProgress();
    m_progressAt = 0;
    m_chunks = m_chunksEnd = m_recordedEnd = 0;
    m_recordedPts = -1;
    // The headers as the muxer wrote them, up to the list of pictures.
    const uint64_t headerEnd = uint64_t(avio_tell(m_fmt->pb));
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!IsMade(fd)) { // the path names another file now: never written into
        ::close(fd);
        return;
    }
    std::vector<uint8_t> h(size_t(std::min<uint64_t>(headerEnd, 1024 * 1024)));
    if (h.size() < 24 || ::pread(fd, h.data(), h.size(), 0) != ssize_t(h.size())) {
        ::close(fd);
        return;
    }
    auto is = [](const uint8_t* p, const char* four) { return std::memcmp(p, four, 4) == 0; };
    bool movi = false;
    ForEachChunk(h, 12, h.size(), [&](const uint8_t* id, uint64_t data, uint32_t n) {
        const bool list = is(id, "LIST") && n >= 4 && data + 4 <= h.size();
        if (list && is(h.data() + data, "movi")) {
            movi = data + 4 == headerEnd;
            m_chunksEnd = data + 4;
            return false;
        }
        if (is(id, "JUNK") && n >= CAviProgress::kSize)
            m_progressAt = data; // the padding just before the pictures
        return true;
    });
    if (!movi || m_progressAt == 0) {
        ::close(fd);
        m_progressAt = 0;
        return;
    }
    m_progressFd = fd;
}

void CRecordWriter::WriteProgress()
{
    if (m_progressFd < 0 || m_chunks == 0 || m_chunksEnd == m_recordedEnd)
        return;
    // Only the record: the standard counts stay 0 until the close, which is how a file left
    // unfinished is told (the backup program rewrites those with an index).
    CAviProgress progress;
    progress.pictures = m_chunks;
    progress.end = m_chunksEnd;
    uint8_t record[CAviProgress::kSize];
    progress.Encode(record);
    // In place, into space the file already has: it takes no room, so a full disk takes it too.
    if (::pwrite(m_progressFd, record, sizeof record, off_t(m_progressAt)) != ssize_t(sizeof record))
        return; // a later one may reach it; until then the length is estimated
    m_recordedPts = m_lastPts;
    m_recordedEnd = m_chunksEnd;
}

void CRecordWriter::CloseProgress()
{
    if (m_progressFd >= 0)
        ::close(m_progressFd);
    m_progressFd = -1;
}

bool CRecordWriter::Fail(const std::string& text, std::string* error)
{
    if (m_failure.empty())
        m_failure = text;
    PassFailure(error);
    return false;
}

bool CRecordWriter::PassFailure(std::string* error) const
{
    if (m_failure.empty())
        return false;
    SetError(error, m_failure);
    return true;
}

bool CRecordWriter::CommitFragments(std::string* error)
{
    if (m_format != ERecordFormat::Mp4)
        return true;
    std::string why;
    if (m_fragments.Commit(&why))
        return true;
    return Fail("cannot write " + m_path + ": " + why, error);
}

void CRecordWriter::CloseOutput()
{
    if (!m_fmt)
        return;
    if (m_format == ERecordFormat::Mp4) {
        m_fmt->pb = nullptr;
        m_fragments.Close();
    } else {
        avio_closep(&m_fmt->pb);
    }
    avformat_free_context(m_fmt);
    m_fmt = nullptr;
}

void CRecordWriter::Abort()
{
    CloseProgress();
    CloseOutput();
    if (!IsMade())
        return; // another file is at the path now: not ours to remove
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

bool CRecordWriter::Close(std::string* error)
{
    if (!m_open)
        return false;
    m_open = false;
    if (m_format == ERecordFormat::Raw) {
        if (std::fclose(m_raw) != 0)
            Fail("cannot write " + m_path + ": " + std::strerror(errno), error);
        m_raw = nullptr;
        return !PassFailure(error);
    }
    if (!m_headerWritten && !m_pending.empty() && !Failed())
        StartContainer(error);
    if (!m_headerWritten) {
        if (!PassFailure(error))
            SetError(error, "nothing recorded: no key frame arrived");
        Abort();
        return false;
    }
    // No end after a failed write: the fragments (MP4) or chunks (AVI) before it play without
    // one, and an end written after a broken picture would only hide the break.
    if (!Failed()) {
        WriteProgress(); // holds, should the end not reach the disk
        if (const int r = av_write_trailer(m_fmt); r < 0)
            Fail("cannot finish " + m_path + ": " + AvError(r), error);
        else
            CommitFragments(error);
    }
    CloseProgress();
    CloseOutput();
    return !PassFailure(error);
}

void CRecordWriter::Flush()
{
    if (m_raw)
        std::fflush(m_raw);
    if (m_fmt && m_fmt->pb && m_headerWritten && !Failed()) {
        avio_flush(m_fmt->pb);
        CommitFragments(nullptr);
    }
}

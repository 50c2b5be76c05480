#include "playsession.h"

#include "colouradjust.h"
#include "decoderpool.h"
#include "decodersettings.h"
#include "g711.h"
#include "keptthreads.h"
#include "picturewriter.h"
#include "porttable.h"
#include "streamcipher.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <sys/stat.h>

namespace {
constexpr int kMaxSpeedExp = 4;
constexpr auto kLiveLateLimit = std::chrono::milliseconds(300);
constexpr auto kFileLateLimit = std::chrono::milliseconds(500);
constexpr auto kEarlyLimit = std::chrono::milliseconds(2000);
constexpr auto kLiveEarlyLimit = std::chrono::milliseconds(10);
constexpr int64_t kLiveMaxBacklogMs = 200; // the jitter buffer of a live port
// Recorded streams: the wall time of pictures kept buffered, the clock's speed range, how often the
// clock is looked at while waiting, and the largest step in time still taken as one recording.
constexpr double kFollowBacklogMs = 500.0;
constexpr double kFollowMinSpeed = 1.0 / 32.0;
constexpr double kFollowMaxSpeed = 32.0;
constexpr auto kFollowStep = std::chrono::milliseconds(20);
constexpr int64_t kFollowMaxGapMs = 1000;
constexpr int64_t kDefaultFrameMs = 40;
// Steps between time stamps are taken as at most a day (see TimeStepMs): a step that large
// restarts the clock anyway, and the clock arithmetic stays in range.
constexpr int64_t kMaxStepMs = int64_t(24) * 3600 * 1000;
int64_t StepMs(int64_t to, int64_t from)
{
    return TimeStepMs(to, from, kMaxStepMs);
}

bool IsI420(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// One contiguous I420 picture (Y, then U, then V, rows without padding) of an I420 frame.
bool CopyContiguous(const AVFrame* frame, std::vector<uint8_t>& out)
{
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
    if (size <= 0)
        return false;
    out.resize(size_t(size));
    return av_image_copy_to_buffer(out.data(), size, frame->data, frame->linesize, AV_PIX_FMT_YUV420P, frame->width,
                                   frame->height, 1)
        == size;
}

// A picture handed out by reference holds its own reference to the frame: the frame's buffers
// stay valid and unchanged until it is released.
struct SKeptPicture
{
    PlayApiPicture picture; // first: the client's pointer is this struct's address
    AVFrame* frame = nullptr;
};

void ReleasePicture(PlayApiPicture* picture)
{
    if (!picture)
        return;
    auto* kept = reinterpret_cast<SKeptPicture*>(picture);
    av_frame_free(&kept->frame);
    delete kept;
}

PlayApiPicture* KeepPicture(const PlayApiPicture* picture)
{
    if (!picture || !picture->owner)
        return nullptr;
    auto* kept = new (std::nothrow) SKeptPicture;
    if (!kept)
        return nullptr;
    kept->frame = av_frame_clone(static_cast<const AVFrame*>(picture->owner));
    if (!kept->frame) {
        delete kept;
        return nullptr;
    }
    kept->picture = *picture;
    kept->picture.owner = kept->frame;
    return &kept->picture;
}

// The ports' decoding threads: a closed port's thread waits for the next port that opens.
CKeptThreads& DecodeThreads()
{
    // Never destroyed: a port may still close while the process ends.
    static CKeptThreads* threads = new CKeptThreads();
    return *threads;
}

void DescribePicture(const AVFrame* frame, PlayApiPicture& out)
{
    for (int p = 0; p < 3; ++p) {
        out.plane[p] = frame->data[p];
        out.stride[p] = frame->linesize[p];
    }
    out.width = frame->width;
    out.height = frame->height;
    out.keep = KeepPicture;
    out.release = ReleasePicture;
    out.owner = const_cast<AVFrame*>(frame);
}
} // namespace

CPlaySession::CPlaySession(int port, SPortSettings* settings, int mode, size_t bufferSize,
                           PlayApiFrameCallback callback, void* user)
    : m_port(port), m_settings(settings), m_bufferSize(std::max<size_t>(bufferSize, 64 * 1024)), m_callback(callback),
      m_user(user), m_mode(mode)
{
}

CPlaySession::~CPlaySession()
{
    if (m_thread.Joinable()) {
        // Only reached when the last reference goes on another path than Shutdown.
        if (m_thread.IsCurrent())
            m_thread.Detach();
        else {
            m_cancelOpen = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_cv.notify_all();
            m_thread.Join();
        }
    }
    FreeDecoder();
    StopRecord();
    av_frame_free(&m_shown);
}

bool CPlaySession::OpenFile(const std::string& path, std::string* error)
{
    // A stat, never a read: the caller may be a window's thread and the file a large one.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    m_path = path;
    m_isFile = true;
    m_openState = PLAYAPI_OPEN_OPENING;
    m_reader.SetCancel(&m_cancelOpen);
    return true;
}

int CPlaySession::OpenState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_isFile ? m_openState : PLAYAPI_OPEN_INDEXED;
}

namespace {
// Tests hold every file's open while the file named by LUMORA_PLAYSDK_TEST_HOLD_OPEN exists.
bool OpenHeld()
{
    static const char* const hold = std::getenv("LUMORA_PLAYSDK_TEST_HOLD_OPEN");
    struct stat st = {};
    return hold && *hold && ::stat(hold, &st) == 0;
}

// Tests hold every picture read of a file while the file named by LUMORA_PLAYSDK_TEST_HOLD_READ
// exists, as a folder that stops answering holds a read.
bool ReadHeld()
{
    static const char* const hold = std::getenv("LUMORA_PLAYSDK_TEST_HOLD_READ");
    struct stat st = {};
    return hold && *hold && ::stat(hold, &st) == 0;
}

int OpenFailure(ERecordFault fault)
{
    switch (fault) {
    case ERecordFault::Missing: return PLAYAPI_OPEN_FAILED_MISSING;
    case ERecordFault::NotRecording: return PLAYAPI_OPEN_FAILED_NOT_RECORDING;
    case ERecordFault::NoVideo: return PLAYAPI_OPEN_FAILED_NO_VIDEO;
    case ERecordFault::NoPictures: return PLAYAPI_OPEN_FAILED_NO_PICTURES;
    case ERecordFault::TooManyPictures: return PLAYAPI_OPEN_FAILED_TOO_LONG;
    default: return PLAYAPI_OPEN_FAILED_UNREADABLE;
    }
}
} // namespace

void CPlaySession::BeginFile()
{
    while (OpenHeld() && !Stopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string why;
    const bool begun = m_reader.Begin(m_path, &why);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!begun) {
        OpenFailedLocked();
        return;
    }
    m_openState = PLAYAPI_OPEN_PLAYING;
    // A container is read whole by Begin; a raw file's first pictures come with the first slice.
    IndexSlice(lock);
}

void CPlaySession::HoldRead()
{
    if (!ReadHeld())
        return;
    // Says the hold was reached: the file "<hold>.in" is made.
    const std::string reached = std::string(std::getenv("LUMORA_PLAYSDK_TEST_HOLD_READ")) + ".in";
    if (FILE* f = std::fopen(reached.c_str(), "w"))
        std::fclose(f);
    while (ReadHeld() && !m_cancelOpen.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void CPlaySession::OpenFailedLocked()
{
    m_openState = OpenFailure(m_reader.Fault());
    m_cv.notify_all();
}

void CPlaySession::IndexSlice(std::unique_lock<std::mutex>& lock)
{
    if (m_openState != PLAYAPI_OPEN_PLAYING)
        return;
    const size_t before = m_reader.Count();
    bool ok = true;
    if (!m_reader.Complete()) {
        // Between two pictures at most this long, so the pictures read so far play meanwhile.
        constexpr auto kSlice = std::chrono::milliseconds(10);
        lock.unlock();
        const Clock::time_point until = Clock::now() + kSlice;
        while (ok && !m_reader.Complete() && Clock::now() < until && !m_cancelOpen.load())
            ok = m_reader.IndexMore(64, nullptr);
        lock.lock();
    }
    if (!ok) {
        OpenFailedLocked();
        return;
    }
    if (before == 0 && m_reader.Count() > 0) {
        m_firstTs = m_reader.Entry(0).header.timestampMs;
        for (size_t i = 0; i < m_reader.Count(); ++i) {
            if (m_reader.Entry(i).header.IsVideo()) {
                m_h265 = m_reader.Entry(i).header.codec == EMediaCodec::H265;
                break;
            }
        }
    }
    if (m_reader.Complete()) {
        m_lastFileTs = m_reader.Entry(m_reader.Count() - 1).header.timestampMs;
        m_openState = PLAYAPI_OPEN_INDEXED;
        if (m_pendingPosition >= 0.0f)
            SeekToPositionLocked(m_pendingPosition);
        m_pendingPosition = -1;
    }
}

void CPlaySession::Start()
{
    std::shared_ptr<CPlaySession> self = shared_from_this();
    m_thread = DecodeThreads().Start([self] { self->Run(); });
}

void CPlaySession::Shutdown()
{
    m_cancelOpen = true; // an open still running ends at its next read
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.Joinable()) {
        if (m_thread.IsCurrent())
            m_thread.Detach(); // closed from one of our callbacks: the work ends when it returns
        else
            m_thread.Join();
    }
    StopRecord();
}

bool CPlaySession::Stopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

void CPlaySession::SetMode(int mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    m_reanchor = true;
}

void CPlaySession::ClearQueueLocked()
{
    for (const SMediaFrame& f : m_queue)
        if (f.header.IsVideo())
            ++m_dropped;
    m_queue.clear();
    m_queuedBytes = 0;
    m_parser.Reset();
    m_dropToKey = true;
}

bool CPlaySession::InputData(const uint8_t* data, size_t length, int type)
{
    if (!data || length == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop || m_isFile)
        return false;
    if (type == PLAYAPI_DATA_HEADER)
        return true;
    if (m_queuedBytes > 0 && m_queuedBytes + length > m_bufferSize) { // one oversized piece still goes in
        if (m_mode != PLAYAPI_MODE_REALTIME)
            return false;   // recorded streams: the sender tries again later
        ClearQueueLocked(); // live: drop what is late and start again at the next key frame
    }
    m_parser.Feed(data, length);
    for (;;) {
        SMediaFrame f;
        const CFrameParser::EResult r = m_parser.Next(f);
        if (r == CFrameParser::EResult::NeedMore)
            break;
        if (r == CFrameParser::EResult::Error)
            continue; // skipped; a lost video frame shows as a gap in seq
        m_queuedBytes += f.payload.size();
        m_queue.push_back(std::move(f));
    }
    m_cv.notify_one();
    return true;
}

bool CPlaySession::StartPlay()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = true;
    m_reanchor = true;
    m_cv.notify_one();
    return true;
}

bool CPlaySession::StopPlay()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = false;
    m_paused = false;
    m_steps = 0;
    if (!m_isFile) {
        ClearQueueLocked();
        ++m_generation;
    }
    m_cv.notify_one();
    return true;
}

bool CPlaySession::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = pause;
    if (!pause)
        m_steps = 0;
    m_reanchor = true;
    m_cv.notify_one();
    return true;
}

bool CPlaySession::Faster()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_speedExp >= kMaxSpeedExp)
        return false;
    ++m_speedExp;
    m_reanchor = true;
    m_cv.notify_one();
    return true;
}

bool CPlaySession::Slower()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_speedExp <= -kMaxSpeedExp)
        return false;
    --m_speedExp;
    m_reanchor = true;
    m_cv.notify_one();
    return true;
}

bool CPlaySession::StepForward()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
    if (m_steps < 100)
        ++m_steps;
    m_cv.notify_one();
    return true;
}

bool CPlaySession::StepBack()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t shown = m_shownTs.load();
    if (!m_isFile || shown == INT64_MIN || m_openState != PLAYAPI_OPEN_INDEXED)
        return false;
    // The picture before the one on screen: decoded from its key frame, shown alone.
    int64_t target = INT64_MIN;
    for (size_t i = 0; i < m_reader.Count(); ++i) {
        const SFrameHeader& h = m_reader.Entry(i).header;
        if (h.IsVideo() && h.timestampMs < shown)
            target = std::max(target, h.timestampMs);
    }
    if (target == INT64_MIN)
        return false;
    m_paused = true;
    m_steps = 1;
    m_seekPending = true;
    m_seekTs = target;
    m_endReported = false;
    ++m_generation;
    m_cv.notify_one();
    return true;
}

float CPlaySession::Position() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isFile)
        return 0.0f;
    if (m_endReported)
        return 1.0f;
    const int64_t shown = m_shownTs.load();
    if (shown == INT64_MIN || m_lastFileTs <= m_firstTs)
        return 0.0f;
    return float(
        std::clamp((double(shown) - double(m_firstTs)) / (double(m_lastFileTs) - double(m_firstTs)), 0.0, 1.0));
}

bool CPlaySession::SetPosition(float position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isFile) {
        // A remote seek: forget what is buffered and follow the new data.
        ClearQueueLocked();
        ++m_generation;
        m_cv.notify_one();
        return true;
    }
    if (!(position >= 0.0f && position <= 1.0f) || m_openState < 0)
        return false;
    if (m_openState != PLAYAPI_OPEN_INDEXED) {
        // Where the position lies is known once the whole index is read: the seek waits for it.
        m_pendingPosition = position;
        return true;
    }
    SeekToPositionLocked(position);
    return true;
}

void CPlaySession::SeekToPositionLocked(float position)
{
    // In double, since the file's time span may not fit a signed difference.
    const double offset = double(position) * (double(m_lastFileTs) - double(m_firstTs));
    int64_t target = m_lastFileTs;
    if (offset < 0x1p62 && !__builtin_add_overflow(m_firstTs, int64_t(std::llround(offset)), &target))
        target = std::min(target, m_lastFileTs);
    m_seekTs = target;
    m_seekPending = true;
    m_endReported = false;
    ++m_generation;
    m_cv.notify_one();
}

bool CPlaySession::PictureTime(int out[6]) const
{
    const int64_t ts = m_shownTs.load();
    if (ts == INT64_MIN)
        return false;
    const time_t secs = time_t(ts / 1000 - (ts % 1000 < 0 ? 1 : 0));
    struct tm tmv;
    if (!localtime_r(&secs, &tmv))
        return false;
    out[0] = tmv.tm_year + 1900;
    out[1] = tmv.tm_mon + 1;
    out[2] = tmv.tm_mday;
    out[3] = tmv.tm_hour;
    out[4] = tmv.tm_min;
    out[5] = tmv.tm_sec;
    return true;
}

bool CPlaySession::CatchPicture(const std::string& path, int type, std::string* error)
{
    AVFrame* shown = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pictureMutex);
        shown = m_shown ? av_frame_clone(m_shown) : nullptr;
    }
    std::vector<uint8_t> copy;
    const bool ok = shown && CopyContiguous(shown, copy);
    const int w = shown ? shown->width : 0, h = shown ? shown->height : 0;
    av_frame_free(&shown);
    if (!ok) {
        if (error)
            *error = "no picture yet";
        return false;
    }
    if (type == PLAYAPI_PIC_JPEG)
        return CPictureWriter::WriteJpeg(path, copy.data(), w, h, error);
    if (type == PLAYAPI_PIC_BMP)
        return CPictureWriter::WriteBmp(path, copy.data(), w, h, error);
    if (error)
        *error = "unknown picture type";
    return false;
}

bool CPlaySession::StartRecord(const std::string& path, int type, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (m_recorder) {
        if (error)
            *error = "already recording";
        return false;
    }
    auto writer = std::make_unique<CRecordWriter>();
    if (!writer->Open(path, type, error))
        return false;
    m_recorder = std::move(writer);
    m_recordFormat = type;
    return true;
}

namespace {
// Tests hold every recording's close, as a folder that does not answer holds it, while the file
// named by LUMORA_PLAYSDK_TEST_HOLD_RECORD_CLOSE exists; "<that name>.entered" is made when one is
// held.
void HoldRecordClose()
{
    static const char* const hold = std::getenv("LUMORA_PLAYSDK_TEST_HOLD_RECORD_CLOSE");
    struct stat st = {};
    if (!hold || !*hold || ::stat(hold, &st) != 0)
        return;
    const std::string entered = std::string(hold) + ".entered";
    if (std::FILE* mark = std::fopen(entered.c_str(), "w"))
        std::fclose(mark);
    while (::stat(hold, &st) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
} // namespace

bool CPlaySession::StopRecord()
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (!m_recorder)
        return false;
    HoldRecordClose();
    const bool ok = m_recorder->Close();
    m_recorder.reset();
    return ok;
}

void CPlaySession::Record(const SMediaFrame& original, const SMediaFrame& clear)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (!m_recorder || !m_recorder->IsOpen())
        return;
    // Closed at once after a failed write: the file holds what plays, and a disk freed later gets
    // nothing after the broken picture. The failure stays until the recording is stopped.
    if (!m_recorder->Write(m_recordFormat == int(ERecordFormat::Raw) ? original : clear) && m_recorder->Failed())
        m_recorder->Close();
}

bool CPlaySession::RecordFailed() const
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_recorder && m_recorder->Failed();
}

int CPlaySession::BufferValue(int kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (kind) {
    case PLAYAPI_BUF_SOURCE_BYTES: return int(m_queuedBytes);
    case PLAYAPI_BUF_SOURCE_FRAMES: return int(m_queue.size());
    case PLAYAPI_BUF_PICTURES: return 0; // a picture is shown as soon as it is due
    default: return -1;
    }
}

bool CPlaySession::ResetBuffer(int kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (kind) {
    case PLAYAPI_BUF_SOURCE_BYTES:
    case PLAYAPI_BUF_SOURCE_FRAMES:
        if (!m_isFile) {
            ClearQueueLocked();
            ++m_generation;
            m_cv.notify_one();
        }
        return true;
    case PLAYAPI_BUF_PICTURES: return true;
    default: return false;
    }
}

bool CPlaySession::Refresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shownTs.load() == INT64_MIN)
        return false;
    m_refresh = true;
    m_cv.notify_one();
    return true;
}

// ---- decode thread ----

void CPlaySession::Run()
{
    // A stream that hands out pictures opens its decoder while the sender is still starting, so
    // the first key frame decodes at once; most streams are H.264 up to 1080p, anything else
    // reopens it.
    if (!m_isFile && m_callback && !Stopped() && EnsureDecoder(EMediaCodec::H264, 0, 0))
        m_decoderAhead = true;
    if (m_isFile && !Stopped())
        BeginFile();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        IndexSlice(lock);
        if (m_stop)
            break; // asked while the slice ran without the lock: its wake-up is gone
        if (m_refresh) {
            m_refresh = false;
            lock.unlock();
            if (m_shown && !Stopped())
                HandOver(m_shown, m_shownTs.load());
            lock.lock();
            continue;
        }
        SMediaFrame frame;
        if (!TakeFrame(frame, lock))
            continue;
        const uint64_t generation = m_generation;
        lock.unlock();
        ProcessFrame(frame, generation);
        lock.lock();
    }
    lock.unlock();
    FreeDecoder();
}

void CPlaySession::SeekTo(int64_t target)
{
    size_t start = 0;
    for (size_t i = 0; i < m_reader.Count(); ++i) {
        const SFrameHeader& h = m_reader.Entry(i).header;
        if (h.timestampMs > target)
            break;
        if (h.kind == EFrameKind::Key)
            start = i;
    }
    m_next = start;
    m_skipUntilTs = target;
}

bool CPlaySession::TakeFrame(SMediaFrame& frame, std::unique_lock<std::mutex>& lock)
{
    if (m_seenGeneration != m_generation) {
        m_seenGeneration = m_generation;
        if (m_decoder)
            avcodec_flush_buffers(m_decoder);
        m_waitKey = true;
        m_haveSeq = false;
        m_reanchor = true;
        m_skipUntilTs = INT64_MIN;
        if (m_isFile && m_seekPending) {
            m_seekPending = false;
            SeekTo(m_seekTs);
        }
    }
    if (m_dropToKey) {
        m_dropToKey = false;
        m_waitKey = true;
    }
    // A file whose index is still read reads on while nothing plays; one that failed waits.
    const bool indexing = m_isFile && m_openState == PLAYAPI_OPEN_PLAYING;
    if (!m_playing || (m_paused && m_steps == 0) || (m_isFile && m_openState < PLAYAPI_OPEN_PLAYING)) {
        if (!indexing)
            m_cv.wait(lock);
        return false;
    }
    if (m_isFile) {
        if (m_next < m_reader.Count()) {
            // Read without the lock: a folder that stops answering holds this thread only, never a
            // caller that asks the position, the state or a pause (a window's timer does each tick).
            // Only this thread reads the file or adds to the index.
            const size_t index = m_next++;
            const uint64_t generation = m_generation;
            lock.unlock();
            HoldRead();
            const bool read = m_reader.ReadFrame(index, frame, nullptr);
            lock.lock();
            if (generation != m_generation)
                return false; // sought meanwhile: the next picture comes from the new place
            if (!read) {
                ++m_dropped;
                m_waitKey = true;
                return false;
            }
            return true;
        }
        if (indexing)
            return false; // the next pictures come with the next slice of the index
        if (!m_endReported) {
            m_endReported = true;
            const uint64_t generation = m_generation;
            lock.unlock();
            Drain(generation);
            FireFileEnd();
            lock.lock();
            return false;
        }
        m_cv.wait(lock);
        return false;
    }
    if (m_queue.empty()) {
        m_cv.wait(lock);
        return false;
    }
    frame = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= frame.payload.size();
    return true;
}

void CPlaySession::FireFileEnd()
{
    PlayApiFileEndCallback cb;
    void* user;
    {
        std::lock_guard<std::mutex> lock(m_settings->mutex);
        cb = m_settings->fileEnd;
        user = m_settings->fileEndUser;
    }
    if (cb && !Stopped())
        cb(m_port, user);
}

void CPlaySession::ProcessAudio(const SMediaFrame& frame)
{
    if (!m_settings->sound.load() || frame.payload.empty())
        return;
    switch (frame.header.codec) {
    case EMediaCodec::G711A: CG711::DecodeAlaw(frame.payload.data(), frame.payload.size(), m_pcm); break;
    case EMediaCodec::G711U: CG711::DecodeUlaw(frame.payload.data(), frame.payload.size(), m_pcm); break;
    case EMediaCodec::Pcm:
        m_pcm.resize(frame.payload.size() / 2);
        std::memcpy(m_pcm.data(), frame.payload.data(), m_pcm.size() * 2);
        break;
    default: return;
    }
    const int volume = m_settings->volume.load() & 0xFFFF;
    for (int16_t& s : m_pcm)
        s = int16_t(int32_t(s) * volume / 0xFFFF);
    m_audioSamples += int64_t(m_pcm.size());
}

void CPlaySession::ProcessFrame(SMediaFrame& frame, uint64_t generation)
{
    const SFrameHeader h = frame.header;
    if (h.kind == EFrameKind::EndMark) {
        if (!m_isFile) {
            Drain(generation);
            FireFileEnd();
        }
        return;
    }
    if (h.kind == EFrameKind::Audio) {
        Record(frame, frame); // kept by the raw format only
        ProcessAudio(frame);
        return;
    }
    if (!h.IsVideo())
        return;
    if (!m_isFile) {
        // A lost video frame: what follows it cannot be decoded right until the next key frame.
        if (m_haveSeq && h.seq != m_lastSeq + 1)
            m_waitKey = true;
        m_haveSeq = true;
        m_lastSeq = h.seq;
    }
    SMediaFrame original;
    if (h.IsProtected()) {
        SStreamKey key;
        PlayApiDecodePasswordCallback cb;
        void* user;
        {
            std::lock_guard<std::mutex> lock(m_settings->mutex);
            key = m_settings->key;
            cb = m_settings->password;
            user = m_settings->passwordUser;
        }
        if (!key.valid || key.check != h.keyCheck) {
            ++m_dropped;
            m_waitKey = true;
            if (h.kind == EFrameKind::Key && cb && !Stopped())
                cb(m_port, int(h.keyCheck), user);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_recordMutex);
            if (m_recorder && m_recordFormat == int(ERecordFormat::Raw))
                original = frame; // a raw recording keeps the protection
        }
        CStreamCipher::Apply(key, h, frame.payload.data(), frame.payload.size());
        frame.header.flags &= uint8_t(~kFrameFlagProtected);
        frame.header.keyCheck = 0;
    }
    if (m_waitKey) {
        if (h.kind != EFrameKind::Key) {
            ++m_dropped;
            return;
        }
        m_waitKey = false;
    }
    Record(original.payload.empty() ? frame : original, frame);
    if (!EnsureDecoder(h.codec, h.width, h.height)) {
        ++m_dropped;
        return;
    }
    m_h265 = h.codec == EMediaCodec::H265;
    const size_t size = frame.payload.size();
    frame.payload.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(m_packet);
    m_packet->data = frame.payload.data();
    m_packet->size = int(size);
    m_packet->pts = m_packet->dts = h.timestampMs;
    m_packet->flags = h.kind == EFrameKind::Key ? AV_PKT_FLAG_KEY : 0;
    const int r = avcodec_send_packet(m_decoder, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (r < 0 && r != AVERROR(EAGAIN)) {
        ++m_dropped;
        m_waitKey = true;
        avcodec_flush_buffers(m_decoder);
        return;
    }
    ReceivePictures(generation);
}

bool CPlaySession::EnsureDecoder(EMediaCodec codec, int width, int height)
{
    const int threads = RecommendedDecoderThreads(width, height);
    const bool ahead = m_decoderAhead;
    m_decoderAhead = false;
    // A decoder opened ahead had to guess the thread count; one in use keeps its own.
    if (m_decoder && m_decoderCodec == codec && (!ahead || m_decoderThreads == threads))
        return true;
    FreeDecoder();
    const AVCodecID id = codec == EMediaCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_decoder = CDecoderPool::Instance().Take(id, threads);
    m_decoderWarm = m_decoder != nullptr;
    if (!m_decoder) {
        const AVCodec* dec = avcodec_find_decoder(id);
        m_decoder = dec ? avcodec_alloc_context3(dec) : nullptr;
        if (m_decoder) {
            m_decoder->thread_count = threads;
            if (avcodec_open2(m_decoder, dec, nullptr) < 0)
                avcodec_free_context(&m_decoder);
        }
    }
    if (!m_decoder || !m_frame || !m_packet) {
        FreeDecoder();
        return false;
    }
    m_decoderCodec = codec;
    m_decoderThreads = threads;
    m_decoderOpen = true;
    return true;
}

void CPlaySession::FreeDecoder()
{
    m_decoderOpen = false;
    m_decoderWarm = false;
    CDecoderPool::Instance().Give(m_decoder);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_decoderCodec = EMediaCodec::None;
}

void CPlaySession::ReceivePictures(uint64_t generation)
{
    while (m_decoder && avcodec_receive_frame(m_decoder, m_frame) == 0) {
        if ((m_frame->flags & AV_FRAME_FLAG_CORRUPT) || m_frame->decode_error_flags) {
            ++m_dropped;
            m_waitKey = true;
        } else {
            Deliver(m_frame, generation);
        }
        av_frame_unref(m_frame);
    }
}

void CPlaySession::Drain(uint64_t generation)
{
    if (!m_decoder)
        return;
    if (avcodec_send_packet(m_decoder, nullptr) == 0)
        ReceivePictures(generation);
    avcodec_flush_buffers(m_decoder);
    m_waitKey = true;
}

bool CPlaySession::WaitUntilDue(int64_t ts, uint64_t generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool held = false;
    for (;;) {
        if (m_stop || generation != m_generation)
            return false;
        if (m_paused && m_steps == 0) {
            m_cv.wait(lock);
            m_reanchor = true;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (m_steps > 0 || m_reanchor) {
            // Single steps show at once; after a pause, seek or speed change the clock starts here.
            m_reanchor = m_steps > 0;
            m_anchorWall = now;
            m_anchorTs = ts;
            m_clockTs = double(ts);
            return true;
        }
        if (!m_isFile && m_mode == PLAYAPI_MODE_FILE) {
            bool due = false;
            const Clock::time_point wake = FollowSender(ts, now, &due);
            if (due)
                return true;
            m_cv.wait_until(lock, wake);
            continue;
        }
        const bool live = !m_isFile && m_mode == PLAYAPI_MODE_REALTIME;
        if (live && !m_queue.empty() && StepMs(m_queue.back().header.timestampMs, ts) > kLiveMaxBacklogMs) {
            // Live video that piled up (a stall, a burst): catch up instead of keeping the delay.
            m_anchorWall = now;
            m_anchorTs = ts;
            return true;
        }
        const double speed = live ? 1.0 : std::ldexp(1.0, m_speedExp);
        const auto due = m_anchorWall
            + std::chrono::microseconds(int64_t(double(StepMs(ts, m_anchorTs)) * 1000.0 / speed));
        if (now > due + (live ? kLiveLateLimit : kFileLateLimit) || due > now + kEarlyLimit) {
            // Far late (a stall) or a jump in time: start the clock again at this picture.
            m_anchorWall = now;
            m_anchorTs = ts;
            return true;
        }
        if (now >= due)
            return true;
        if (live && due - now <= kLiveEarlyLimit) {
            // A live picture a little ahead of the clock (the first one took longer to decode, the
            // sender's timing jitters) is shown at once and the clock moves to it: a second wake-up
            // per picture costs more than the few milliseconds it would even out. Bursts still wait.
            m_anchorWall = now;
            m_anchorTs = ts;
            return true;
        }
        if (!held) {
            held = true;
            ++m_heldBack;
        }
        m_cv.wait_until(lock, due);
    }
}

// The sender of a recorded stream plays it at its own speed (the device applies fast and slow play),
// so the picture clock here runs at whatever rate keeps about kFollowBacklogMs of wall time
// buffered: a growing backlog is shown faster, a draining one slower. Pictures thus go out as fast
// as they come in, evenly spaced, and the buffer never stays full; when the sender stops (a pause
// on the device) the clock slows down and the port simply waits.
CPlaySession::Clock::time_point CPlaySession::FollowSender(int64_t ts, Clock::time_point now, bool* due)
{
    m_clockTs += std::chrono::duration<double, std::milli>(now - m_anchorWall).count() * m_clockSpeed;
    m_anchorWall = now;
    const int64_t shown = m_shownTs.load();
    if (shown != INT64_MIN && StepMs(ts, shown) > kFollowMaxGapMs)
        m_clockTs = std::max(m_clockTs,
                             double(ts) - double(kDefaultFrameMs)); // the sender skips the time between recordings
    double speed = BacklogMs(ts) / kFollowBacklogMs;
    const double fill = double(m_queuedBytes) / double(m_bufferSize);
    if (fill > 0.5)
        speed *= 1.0 + 6.0 * (fill - 0.5); // near the refusal line: make room before the sender waits
    const double lateMs = m_clockTs - double(ts);
    const double previous = m_clockSpeed;
    m_clockSpeed = std::clamp(speed, kFollowMinSpeed, kFollowMaxSpeed);
    if (lateMs > double(kFileLateLimit.count()) * previous || -lateMs > double(kEarlyLimit.count()) * m_clockSpeed) {
        // Far late (the sender paused or stalled) or a jump in time: the clock starts again here.
        m_clockTs = double(ts);
        *due = true;
        return now;
    }
    if (lateMs >= 0) {
        *due = true;
        return now;
    }
    const auto untilDue = std::chrono::microseconds(int64_t(-lateMs * 1000.0 / m_clockSpeed) + 1);
    return now + std::min<Clock::duration>(untilDue, kFollowStep);
}

// Picture time held for the clock: from it to this picture, the queued pictures after it, and the
// time the last one stays on screen. A step in time longer than kFollowMaxGapMs (the next
// recording) counts as one picture.
double CPlaySession::BacklogMs(int64_t ts) const
{
    double held = std::max(0.0, double(ts) - m_clockTs);
    int64_t last = ts;
    int64_t frameMs = kDefaultFrameMs;
    for (const SMediaFrame& f : m_queue) {
        if (!f.header.IsVideo())
            continue;
        const int64_t step = StepMs(f.header.timestampMs, last);
        last = f.header.timestampMs;
        if (step > kFollowMaxGapMs) {
            held += double(frameMs);
        } else if (step > 0) {
            held += double(step);
            frameMs = step;
        }
    }
    return held + double(frameMs);
}

bool CPlaySession::Deliver(AVFrame* picture, uint64_t generation)
{
    const int64_t ts = picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
    if (m_skipUntilTs != INT64_MIN) {
        if (ts < m_skipUntilTs)
            return false; // decoded only to reach the picture a seek asked for
        m_skipUntilTs = INT64_MIN;
    }
    const int w = picture->width & ~1, h = picture->height & ~1;
    if (w <= 0 || h <= 0)
        return false;
    if (!WaitUntilDue(ts, generation))
        return false;
    AVFrame* shown = ShownPicture(picture, w, h);
    if (!shown)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_pictureMutex);
        av_frame_free(&m_shown);
        m_shown = shown;
    }
    m_shownTs = ts;
    ++m_delivered;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_steps > 0)
            --m_steps;
        if (m_stop)
            return false;
    }
    HandOver(shown, ts);
    return true;
}

AVFrame* CPlaySession::ShownPicture(const AVFrame* picture, int w, int h)
{
    const int b = m_settings->brightness.load(), c = m_settings->contrast.load(), s = m_settings->saturation.load(),
              hue = m_settings->hue.load();
    const bool neutral = CColourAdjust::IsNeutral(b, c, s, hue);
    if (neutral && IsI420(picture->format)) {
        // The decoder's own buffers, shared: they are not written again while referenced.
        AVFrame* shown = av_frame_clone(picture);
        if (shown) {
            shown->width = w;
            shown->height = h;
        }
        return shown;
    }
    AVFrame* own = av_frame_alloc();
    if (!own)
        return nullptr;
    own->format = AV_PIX_FMT_YUV420P;
    own->width = w;
    own->height = h;
    bool ok = av_frame_get_buffer(own, 0) == 0;
    if (ok && IsI420(picture->format)) {
        av_image_copy(own->data, own->linesize, const_cast<const uint8_t**>(picture->data), picture->linesize,
                      AV_PIX_FMT_YUV420P, w, h);
    } else if (ok) {
        m_sws = sws_getCachedContext(m_sws, w, h, AVPixelFormat(picture->format), w, h, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = m_sws && sws_scale(m_sws, picture->data, picture->linesize, 0, h, own->data, own->linesize) == h;
    }
    if (!ok) {
        av_frame_free(&own);
        return nullptr;
    }
    own->best_effort_timestamp = picture->best_effort_timestamp;
    own->pts = picture->pts;
    CColourAdjust::Apply(own->data, own->linesize, w, h, b, c, s, hue);
    return own;
}

void CPlaySession::HandOver(const AVFrame* shown, int64_t ts)
{
    if (!m_callback)
        return;
    const int stamp = int(uint32_t(ts));
    if (m_settings->pictureByReference.load()) {
        PlayApiPicture picture;
        DescribePicture(shown, picture);
        m_callback(m_port, reinterpret_cast<const unsigned char*>(&picture), int(sizeof(picture)), shown->width,
                   shown->height, PLAYAPI_FRAME_PICTURE, stamp, m_user);
        return;
    }
    // The contiguous form costs a copy per picture: made only for a client that asked for it.
    if (CopyContiguous(shown, m_contiguous))
        m_callback(m_port, m_contiguous.data(), int(m_contiguous.size()), shown->width, shown->height,
                   PLAYAPI_FRAME_I420, stamp, m_user);
}

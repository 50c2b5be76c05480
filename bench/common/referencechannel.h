/*
 * Measures what plain libavcodec costs for a number of live channels. EncodeLoops prepares the
 * frames, Feed paces them out, and RunReference hands each one to its channel's Push, which queues
 * it for that channel's own thread. The mutex of a channel guards its queue and stop flag, while
 * the picture count is atomic so the feeding thread can poll it without the lock.
 */
#pragma once
// Pieces shared by the decode benchmarks: process CPU time, a steady clock, and the reference
// decoder (plain libavcodec, one thread per channel, the player's decoder thread count).
#include "decodersettings.h"
#include "frameheader.h"
#include "testpictureencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace BenchCommon {

inline double CpuSeconds()
{
    // User plus system time of the whole process, all threads included, so only the difference of
    // two readings measures a piece of work.
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct SLoop
{
    std::vector<SMediaFrame> frames;
};

// Plain FFmpeg fed like the player: a sender pushes packets in real time, one thread per channel
// decodes them with the player's decoder thread count.
class CReferenceChannel
{
public:
    explicit CReferenceChannel(const SFrameHeader& first)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        // The thread count has to be set before avcodec_open2, which sets up the decoder's
        // threads.
        m_ctx->thread_count = RecommendedDecoderThreads(first.width, first.height);
        avcodec_open2(m_ctx, codec, nullptr);
        // Started last, because Run uses the opened context and the other members at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~CReferenceChannel()
    {
        {
            // Setting the flag under the lock keeps the thread from missing the wake-up between
            // its test of m_stop and its wait. Packets still queued are dropped.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_one();
        // The thread must have ended before the context it decodes with is freed.
        m_thread.join();
        avcodec_free_context(&m_ctx);
    }
    void Push(const SMediaFrame& f)
    {
        // libavcodec may read past the end of a packet, so the copy carries zeroed padding; the
        // queue keeps the payload size without it.
        std::vector<uint8_t> data(f.payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(data.data(), f.payload.data(), f.payload.size());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back({std::move(data), f.payload.size()});
        }
        m_cv.notify_one();
    }
    int64_t Pictures() const { return m_pictures.load(); }

private:
    void Run()
    {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_queue.empty()) {
                // A spurious wake-up does no harm: the loop tests the stop flag and the queue
                // again.
                m_cv.wait(lock);
                continue;
            }
            // The packet is moved out so its bytes stay alive while the lock is released; decoding
            // under the lock would hold up Push.
            auto item = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            pkt->data = item.first.data();
            pkt->size = int(item.second);
            avcodec_send_packet(m_ctx, pkt);
            // One packet can yield no picture or several, so the decoder is drained after each.
            while (avcodec_receive_frame(m_ctx, frame) == 0) {
                ++m_pictures;
                av_frame_unref(frame);
            }
            lock.lock();
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }

    AVCodecContext* m_ctx = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::pair<std::vector<uint8_t>, size_t>> m_queue;
    bool m_stop = false;
    std::atomic<int64_t> m_pictures{0};
};

constexpr int kFps = 25;
constexpr int kDistinctLoops = 8;

// Eight different 4 s loops of the test picture (a key frame every 2 s), cached in `cache`.
inline bool EncodeLoops(int width, int height, const std::string& cache, std::vector<SLoop>& loops)
{
    loops.assign(kDistinctLoops, SLoop());
    for (int i = 0; i < kDistinctLoops; ++i) {
        STestStreamSpec spec;
        spec.deviceName = "BENCH";
        spec.channel = i + 1;
        spec.width = width;
        spec.height = height;
        spec.fps = kFps;
        spec.seconds = 4;
        spec.keyInterval = 50;
        std::string why;
        // A failure leaves the loops after this one empty, so the caller must not use them.
        if (!CTestPictureEncoder::EncodeLoop(spec, cache, loops[size_t(i)].frames, &why)) {
            std::fprintf(stderr, "encoding failed: %s\n", why.c_str());
            return false;
        }
    }
    return true;
}

// Sends `count` pictures of every channel in real time (25 per second), as live streams arrive.
inline void Feed(const std::vector<SLoop>& loops, int channels, int count,
                 const std::function<void(int channel, const SMediaFrame&)>& send)
{
    const int64_t t0 = 1700000000000;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            // A copy, since the header is rewritten below. Channel 8 shares loop 0 again, and the
            // frame index wraps at the length of the first loop, so the others must be at least as
            // long.
            SMediaFrame f = loops[size_t(c % kDistinctLoops)].frames[size_t(i) % loops[0].frames.size()];
            f.header.seq = uint32_t(i);
            // Multiplying before dividing keeps the step exact: picture 3 is stamped 120 ms after
            // t0.
            f.header.timestampMs = t0 + int64_t(i) * 1000 / kFps;
            send(c, f);
        }
        // The next time is counted from the schedule, not from the present, so one late round is
        // caught up instead of delaying all later ones.
        next += std::chrono::milliseconds(1000 / kFps);
        std::this_thread::sleep_until(next);
    }
}

struct SReferenceRun
{
    double cpuSeconds = 0;
    int64_t pictures = 0;
};

// Plain FFmpeg decoding `count` pictures of every channel, fed in real time; waits up to 3 s for the
// last pictures.
inline SReferenceRun RunReference(const std::vector<SLoop>& loops, int channels, int count)
{
    SReferenceRun run;
    // Read before the channels exist and again after their threads are joined, so decoder
    // start-up, feeding and shutdown all count.
    const double cpu0 = CpuSeconds();
    {
        std::vector<std::unique_ptr<CReferenceChannel>> ref;
        for (int c = 0; c < channels; ++c)
            ref.push_back(std::make_unique<CReferenceChannel>(loops[0].frames.front().header));
        Feed(loops, channels, count, [&](int c, const SMediaFrame& f) { ref[size_t(c)]->Push(f); });
        const int64_t fed = int64_t(count) * channels;
        // The deadline bounds the wait when some pictures never come out; the result then holds
        // fewer than were fed.
        const double deadline = Now() + 3.0;
        auto done = [&] {
            int64_t n = 0;
            for (auto& r : ref)
                n += r->Pictures();
            return n;
        };
        while (done() < fed && Now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run.pictures = done();
    }
    run.cpuSeconds = CpuSeconds() - cpu0;
    return run;
}

struct SOptions
{
    int seconds = 8;
    std::string cache = "bench-cache";
    std::string only;
};

// --seconds N, --cache DIR, --only CASE.
inline SOptions ParseOptions(int argc, char** argv)
{
    SOptions options;
    // Arguments are taken in pairs: an unknown name is skipped with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            options.seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--cache"))
            options.cache = argv[i + 1];
        else if (!std::strcmp(argv[i], "--only"))
            options.only = argv[i + 1];
    }
    return options;
}

} // namespace BenchCommon

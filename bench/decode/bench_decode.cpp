// Decodes N channels through the player SDK stand-in (fed in real time, as live streams arrive) and
// through plain libavcodec (the same elementary streams, fed the same way, the same decoder
// threads), and prints the CPU-time ratio and the pictures the stand-in dropped.
#include "decodersettings.h"
#include "frameheader.h"
#include "playsdk.h"
#include "testpictureencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kFps = 25;
constexpr int kDistinctLoops = 8;

double CpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct SLoop {
    std::vector<SMediaFrame> frames;
};

// Plain FFmpeg fed like the player: a sender pushes packets in real time, one thread per channel
// decodes them with the player's decoder thread count.
class CReferenceChannel {
public:
    explicit CReferenceChannel(const SFrameHeader& first)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->thread_count = RecommendedDecoderThreads(first.width, first.height);
        avcodec_open2(m_ctx, codec, nullptr);
        m_thread = std::thread([this] { Run(); });
    }
    ~CReferenceChannel()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_one();
        m_thread.join();
        avcodec_free_context(&m_ctx);
    }
    void Push(const SMediaFrame& f)
    {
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
                m_cv.wait(lock);
                continue;
            }
            auto item = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            pkt->data = item.first.data();
            pkt->size = int(item.second);
            avcodec_send_packet(m_ctx, pkt);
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

struct SApi {
    decltype(&PlayApi_OpenStreamEx) open;
    decltype(&PlayApi_StartPlay) start;
    decltype(&PlayApi_InputData) input;
    decltype(&PlayApi_CloseStream) close;
    decltype(&PlayApi_QueryInfo) query;
};

std::atomic<int64_t> g_delivered{0};
void OnFrame(int, const unsigned char*, int, int, int, int, int, void*)
{
    ++g_delivered;
}

bool Run(const char* label, int channels, int width, int height, int seconds, const std::string& cache, SApi& api)
{
    std::vector<SLoop> loops(kDistinctLoops);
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
        if (!CTestPictureEncoder::EncodeLoop(spec, cache, loops[size_t(i)].frames, &why)) {
            std::fprintf(stderr, "encoding failed: %s\n", why.c_str());
            return false;
        }
    }
    const int count = seconds * kFps;

    // Reference and stand-in get the same frames from the same kind of sender.
    auto feed = [&](const std::function<void(int channel, const SMediaFrame&)>& send) {
        const int64_t t0 = 1700000000000;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                SMediaFrame f = loops[size_t(c % kDistinctLoops)].frames[size_t(i) % loops[0].frames.size()];
                f.header.seq = uint32_t(i);
                f.header.timestampMs = t0 + int64_t(i) * 1000 / kFps;
                send(c, f);
            }
            next += std::chrono::milliseconds(1000 / kFps);
            std::this_thread::sleep_until(next);
        }
    };
    const int64_t fed = int64_t(count) * channels;

    // Rounds alternate between the two so a busy machine hurts both alike; medians are reported.
    constexpr int kRounds = 3;
    std::vector<double> refCpus, sdkCpus;
    int64_t refPictures = 0, delivered = 0, dropped = 0;
    for (int round = 0; round < kRounds; ++round) {
        double cpu0 = CpuSeconds();
        {
            std::vector<std::unique_ptr<CReferenceChannel>> ref;
            for (int c = 0; c < channels; ++c)
                ref.push_back(std::make_unique<CReferenceChannel>(loops[0].frames.front().header));
            feed([&](int c, const SMediaFrame& f) { ref[size_t(c)]->Push(f); });
            const double deadline = Now() + 3.0;
            auto done = [&] {
                int64_t n = 0;
                for (auto& r : ref)
                    n += r->Pictures();
                return n;
            };
            while (done() < fed && Now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            refPictures += done();
        }
        refCpus.push_back(CpuSeconds() - cpu0);

        // The stand-in: one live port per channel, fed by one sender thread as a device SDK would.
        g_delivered = 0;
        for (int c = 0; c < channels; ++c)
            if (!api.open(c, 7680000, PLAYAPI_MODE_REALTIME, OnFrame, 1, nullptr) || !api.start(c, 0)) {
                std::fprintf(stderr, "cannot open port %d\n", c);
                return false;
            }
        cpu0 = CpuSeconds();
        std::vector<uint8_t> bytes;
        feed([&](int c, const SMediaFrame& f) {
            bytes.clear();
            AppendFrame(bytes, f);
            api.input(c, bytes.data(), int(bytes.size()), PLAYAPI_DATA_STREAM);
        });
        const double deadline = Now() + 3.0;
        while (g_delivered.load() < fed && Now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sdkCpus.push_back(CpuSeconds() - cpu0);
        for (int c = 0; c < channels; ++c) {
            int d = 0, len = 0;
            if (api.query(c, PLAYAPI_QUERY_DROPPED, &d, sizeof(d), &len))
                dropped += d;
            api.close(c);
        }
        delivered += g_delivered.load();
    }
    std::sort(refCpus.begin(), refCpus.end());
    std::sort(sdkCpus.begin(), sdkCpus.end());
    const double refCpu = refCpus[kRounds / 2], sdkCpu = sdkCpus[kRounds / 2];
    const int64_t total = fed * kRounds;
    const double missing = 100.0 * double(total - delivered) / double(total);
    std::printf("%-18s CPU per round (median of %d): reference %6.2f s, stand-in %6.2f s, ratio %.3f (target <= 1.15); "
                "pictures shown %lld/%lld, not shown %.2f %% (dropped %lld; target < 1 %%); reference decoded %lld\n",
                label, kRounds, refCpu, sdkCpu, sdkCpu / refCpu, static_cast<long long>(delivered),
                static_cast<long long>(total), missing, static_cast<long long>(dropped),
                static_cast<long long>(refPictures));
    std::fflush(stdout);
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    int seconds = 8;
    std::string cache = "bench-cache";
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--cache"))
            cache = argv[i + 1];
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    const std::string lib = std::string(LUMORA_SDK_DIR) + "/libplaysdk.so";
    void* h = dlopen(lib.c_str(), RTLD_NOW);
    if (!h) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    SApi api{reinterpret_cast<decltype(api.open)>(dlsym(h, "PlayApi_OpenStreamEx")),
             reinterpret_cast<decltype(api.start)>(dlsym(h, "PlayApi_StartPlay")),
             reinterpret_cast<decltype(api.input)>(dlsym(h, "PlayApi_InputData")),
             reinterpret_cast<decltype(api.close)>(dlsym(h, "PlayApi_CloseStream")),
             reinterpret_cast<decltype(api.query)>(dlsym(h, "PlayApi_QueryInfo"))};
    if (!api.open || !api.start || !api.input || !api.close || !api.query) {
        std::fprintf(stderr, "entry points missing\n");
        return 1;
    }
    std::printf("decode benchmark: %u cores, %d s of 25 fps per channel\n", std::thread::hardware_concurrency(),
                seconds);
    bool ok = true;
    if (only.empty() || only == "d1-16")
        ok = Run("16 x D1 (704x576)", 16, 704, 576, seconds, cache, api) && ok;
    if (only.empty() || only == "d1-64")
        ok = Run("64 x D1 (704x576)", 64, 704, 576, seconds, cache, api) && ok;
    if (only.empty() || only == "1080p-16")
        ok = Run("16 x 1080p", 16, 1920, 1080, seconds, cache, api) && ok;
    return ok ? 0 : 1;
}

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

#include "referencechannel.h"

namespace {
using namespace BenchCommon;

// The five entry points Run calls, typed from the SDK header's own declarations, so the calls are
// checked against it at compile time. main fills the members by position, so its dlsym list must
// keep this order.
struct SApi
{
    decltype(&PlayApi_OpenStreamEx) open;
    decltype(&PlayApi_StartPlay) start;
    decltype(&PlayApi_InputData) input;
    decltype(&PlayApi_CloseStream) close;
    decltype(&PlayApi_QueryInfo) query;
};

// One count for all ports. It is atomic because Run polls it while callbacks may still be adding
// to it from other threads.
std::atomic<int64_t> g_delivered{0};
void OnFrame(int, const unsigned char*, int, int, int, int, int, void*)
{
    ++g_delivered;
}

// False means that the loops could not be encoded or a port did not open. A missed target is only
// printed and still returns true.
bool Run(const char* label, int channels, int width, int height, int seconds, const std::string& cache, SApi& api)
{
    std::vector<SLoop> loops;
    if (!EncodeLoops(width, height, cache, loops))
        return false;
    // Frames per channel: at the 25 fps main prints, 10 seconds make 250, and 16 channels then
    // make 4000 frames a round.
    const int count = seconds * kFps;

    // Reference and stand-in get the same frames from the same kind of sender.
    auto feed = [&](const std::function<void(int channel, const SMediaFrame&)>& send) {
        Feed(loops, channels, count, send);
    };
    const int64_t fed = int64_t(count) * channels;

    // Rounds alternate between the two so a busy machine hurts both alike; medians are reported.
    constexpr int kRounds = 3;
    std::vector<double> refCpus, sdkCpus;
    int64_t refPictures = 0, delivered = 0, dropped = 0;
    for (int round = 0; round < kRounds; ++round) {
        const SReferenceRun reference = RunReference(loops, channels, count);
        refPictures += reference.pictures;
        refCpus.push_back(reference.cpuSeconds);

        // The stand-in: one live port per channel, fed by one sender thread as a device SDK would.
        g_delivered = 0;
        // The loop index serves as port number for open, input, query and close alike, so the
        // ports are 0 to channels - 1.
        for (int c = 0; c < channels; ++c)
            if (!api.open(c, 7680000, PLAYAPI_MODE_REALTIME, OnFrame, 1, nullptr) || !api.start(c, 0)) {
                std::fprintf(stderr, "cannot open port %d\n", c);
                return false;
            }
        // Read once every port is open and started, which keeps the setup cost out of the figure.
        const double cpu0 = CpuSeconds();
        // One buffer serves every frame; clear() keeps its capacity, so repeated allocation does
        // not add to the CPU time.
        std::vector<uint8_t> bytes;
        feed([&](int c, const SMediaFrame& f) {
            bytes.clear();
            AppendFrame(bytes, f);
            api.input(c, bytes.data(), int(bytes.size()), PLAYAPI_DATA_STREAM);
        });
        // Decoding may lag behind the sender, so the tail gets up to 3 seconds. Dropped pictures
        // never arrive, and without the deadline a single one would keep the loop waiting forever;
        // sleeping adds next to no CPU time.
        const double deadline = Now() + 3.0;
        while (g_delivered.load() < fed && Now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sdkCpus.push_back(CpuSeconds() - cpu0);
        for (int c = 0; c < channels; ++c) {
            int d = 0, len = 0;
            // Asked before the close, while the port still exists, and added only when the query
            // succeeds.
            if (api.query(c, PLAYAPI_QUERY_DROPPED, &d, sizeof(d), &len))
                dropped += d;
            api.close(c);
        }
        // Read after the closes, so a picture that comes past the deadline but before its port
        // closes still counts.
        delivered += g_delivered.load();
    }
    std::sort(refCpus.begin(), refCpus.end());
    std::sort(sdkCpus.begin(), sdkCpus.end());
    // With three sorted values, index 1 is the median; kRounds has to stay odd for that. Each list
    // is sorted by itself, so the two medians may come from different rounds.
    const double refCpu = refCpus[kRounds / 2], sdkCpu = sdkCpus[kRounds / 2];
    const int64_t total = fed * kRounds;
    // Worked out from the pictures delivered, not from the port's own drop counter, so a loss the
    // counter misses still shows: 11,940 of 12,000 gives 0.5 %.
    const double missing = 100.0 * double(total - delivered) / double(total);
    std::printf("%-18s CPU per round (median of %d): reference %6.2f s, stand-in %6.2f s, ratio %.3f (target <= 1.15); "
                "pictures shown %lld/%lld, not shown %.2f %% (dropped %lld; target < 1 %%); reference decoded %lld\n",
                label, kRounds, refCpu, sdkCpu, sdkCpu / refCpu, static_cast<long long>(delivered),
                static_cast<long long>(total), missing, static_cast<long long>(dropped),
                static_cast<long long>(refPictures));
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    const SOptions options = ParseOptions(argc, argv);
    const int seconds = options.seconds;
    const std::string& cache = options.cache;
    const std::string& only = options.only;
    const std::string lib = std::string(LUMORA_SDK_DIR) + "/libplaysdk.so";
    // RTLD_NOW resolves the library's undefined functions at load time, so a missing one fails
    // here with a message and not in the middle of a run.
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
    // Run stands to the left of && so that a failed size does not keep the later ones from
    // running.
    if (only.empty() || only == "d1-16")
        ok = Run("16 x D1 (704x576)", 16, 704, 576, seconds, cache, api) && ok;
    if (only.empty() || only == "d1-64")
        ok = Run("64 x D1 (704x576)", 64, 704, 576, seconds, cache, api) && ok;
    if (only.empty() || only == "1080p-16")
        ok = Run("16 x 1080p", 16, 1920, 1080, seconds, cache, api) && ok;
    return ok ? 0 : 1;
}

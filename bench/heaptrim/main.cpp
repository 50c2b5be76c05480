// The longest stall of allocating threads while the heap gives memory back. A thread leaves N free
// holes of 1-7 kB between blocks it keeps (what a storm of messages or a drop of live sessions
// leaves), then keeps allocating, as does another thread; meanwhile the give-back runs on a third
// thread. Each case is a process of its own, started by this one, so each heap starts clean:
//   program    the program's heap: glibc's defaults, and nothing given back (the threads that
//              freed the memory are kept and take it again)
//   one arena  the former set-up: one arena for the process and malloc_trim(0) where sessions end
//   default    the reference: glibc's defaults and malloc_trim(0)
// at 20,000 and 100,000 holes. Prints the give-back's time; each probe's longest allocation from
// its start to 300 ms after its end, with the part of it the probe waited for a processor (the
// rest it was blocked); the longest in a quiet stretch of 300 ms before (the machine's own noise);
// and the resident memory with the holes in use, freed, after the give-back and once the same
// blocks are taken again. Target: no probe of the program's heap blocked 20 ms or more.
// Usage: bench_heaptrim [holes ...]; bench_heaptrim --case program|one-arena|default HOLES runs one.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBoundMs = 20;
constexpr int kMaxHoles = 1000000;
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kAfter = std::chrono::milliseconds(300); // counted with the give-back
constexpr auto kProbeLimit = std::chrono::seconds(60);  // a probe ends by then whatever happens

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double ResidentMb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Nanoseconds the calling thread has waited, ready to run, for a processor (0 where the kernel
// keeps no scheduler statistics).
int64_t ReadyWaitNs(int fd)
{
    char buf[128] = {};
    if (fd < 0 || pread(fd, buf, sizeof buf - 1, 0) <= 0)
        return 0;
    unsigned long long run = 0, wait = 0;
    return std::sscanf(buf, "%llu %llu", &run, &wait) == 2 ? int64_t(wait) : 0;
}

// 0 before the give-back, 1 while it runs, 2 after.
std::atomic<int> g_phase{0};
std::atomic<bool> g_stop{false};

// Allocates and frees 4-8 kB blocks (past the thread cache, so every one takes the arena's lock)
// until stopped, and keeps the longest allocation from the give-back's start on (with the part of
// it spent waiting for a processor) and the longest in the quiet stretch before it.
struct SProbe
{
    double quietMs = 0;
    double duringMs = 0;
    double duringReadyMs = 0;

    void Run()
    {
        const int stat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        void* ring[64] = {};
        const Clock::time_point limit = Clock::now() + kProbeLimit;
        for (size_t i = 0; !g_stop.load(std::memory_order_relaxed); ++i) {
            const int64_t ready0 = ReadyWaitNs(stat);
            const Clock::time_point t0 = Clock::now();
            void* p = std::malloc(4096 + (i % 8) * 512);
            if (p)
                std::memset(p, int(i), 64);
            std::free(ring[i % 64]);
            ring[i % 64] = p;
            const Clock::time_point t1 = Clock::now();
            const int after = g_phase.load();
            const double ms = Ms(t1 - t0);
            if (after >= 1 && ms > duringMs) {
                duringMs = ms;
                duringReadyMs = std::min(ms, double(ReadyWaitNs(stat) - ready0) / 1e6);
            } else if (after == 0) {
                quietMs = std::max(quietMs, ms);
            }
            if (t1 > limit)
                break;
        }
        for (void* p : ring)
            std::free(p);
        if (stat >= 0)
            close(stat);
    }
    double BlockedMs() const { return duringMs - duringReadyMs; }
};

int RunCase(const std::string& heap, int holes)
{
    if (heap == "one-arena")
        mallopt(M_ARENA_MAX, 1);
    else if (heap != "program" && heap != "default")
        return 2;
    const bool trims = heap != "program";

    double fullMb = 0, freedMb = 0, againMb = 0;
    std::atomic<bool> holesMade{false}, probed{false};
    SProbe owner, other;
    // The thread whose arena holds the holes: it makes them, keeps allocating, and at the end takes
    // blocks of the same sizes again.
    std::thread ownerThread([&] {
        std::mt19937 random(7);
        std::vector<void*> kept(static_cast<size_t>(holes)), freed(static_cast<size_t>(holes));
        std::vector<size_t> sizes(static_cast<size_t>(holes));
        for (size_t i = 0; i < sizes.size(); ++i) {
            sizes[i] = 1024 + random() % (6 * 1024);
            freed[i] = std::malloc(sizes[i]);
            kept[i] = std::malloc(64);
            if (freed[i])
                std::memset(freed[i], 1, sizes[i]);
        }
        fullMb = ResidentMb();
        for (void* p : freed)
            std::free(p);
        freedMb = ResidentMb();
        holesMade = true;
        owner.Run();
        probed = true;
        for (size_t i = 0; i < sizes.size(); ++i) {
            freed[i] = std::malloc(sizes[i]);
            if (freed[i])
                std::memset(freed[i], 1, sizes[i]);
        }
        againMb = ResidentMb();
        for (void* p : freed)
            std::free(p);
        for (void* p : kept)
            std::free(p);
    });
    const Clock::time_point waitLimit = Clock::now() + kProbeLimit;
    while (!holesMade && Clock::now() < waitLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::thread otherThread([&] { other.Run(); });
    std::this_thread::sleep_for(kQuiet); // the quiet stretch: the probes alone
    g_phase = 1;
    const Clock::time_point t0 = Clock::now();
    if (trims)
        malloc_trim(0);
    const double giveBackMs = Ms(Clock::now() - t0);
    g_phase = 2;
    const double afterMb = ResidentMb();
    std::this_thread::sleep_for(kAfter);
    g_stop = true;
    otherThread.join();
    ownerThread.join();
    std::printf("%.2f %.2f %.2f %.2f %.2f %.2f %.1f %.1f %.1f %.1f\n", giveBackMs, other.duringMs, other.BlockedMs(),
                owner.duringMs, owner.BlockedMs(), std::max(other.quietMs, owner.quietMs), fullMb, freedMb, afterMb,
                againMb);
    return probed ? 0 : 1;
}

struct SFigures
{
    bool ok = false;
    double giveBackMs = 0, otherMs = 0, otherBlockedMs = 0, ownerMs = 0, ownerBlockedMs = 0, quietMs = 0;
    double fullMb = 0, freedMb = 0, afterMb = 0, againMb = 0;
};

SFigures RunChild(const char* self, const char* heap, int holes)
{
    SFigures f;
    const std::string command = std::string(self) + " --case " + heap + " " + std::to_string(holes);
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return f;
    f.ok = std::fscanf(out, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &f.giveBackMs, &f.otherMs, &f.otherBlockedMs,
                       &f.ownerMs, &f.ownerBlockedMs, &f.quietMs, &f.fullMb, &f.freedMb, &f.afterMb, &f.againMb)
        == 10;
    f.ok = pclose(out) == 0 && f.ok;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0)
        return RunCase(argv[2], std::clamp(std::atoi(argv[3]), 1, kMaxHoles));

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::clamp(std::atoi(argv[i]), 1, kMaxHoles));
    if (sizes.empty())
        sizes = {20000, 100000};
    std::printf("heap give-back: %u cores; the longest allocation of another thread and of the thread whose arena "
                "holds the holes while the heap gives memory back, and the part of it blocked (not waiting for a "
                "processor); target: under %.0f ms blocked with the program's heap\n",
                std::thread::hardware_concurrency(), kBoundMs);
    std::printf("  %-9s %7s %11s %22s %22s %9s   %s\n", "heap", "holes", "give-back", "another thread (blocked)",
                "holes' thread (blocked)", "quiet", "resident MB: used / freed / given back / taken again");
    bool ok = true;
    for (int holes : sizes) {
        SFigures reference;
        for (const char* heap : {"default", "one-arena", "program"}) {
            const SFigures f = RunChild(argv[0], heap, holes);
            if (!f.ok) {
                std::printf("  %-9s %7d  the case failed\n", heap, holes);
                ok = false;
                continue;
            }
            const double blocked = std::max(f.otherBlockedMs, f.ownerBlockedMs);
            if (std::strcmp(heap, "default") == 0)
                reference = f;
            std::printf(
                "  %-9s %7d %8.1f ms %10.1f (%6.1f) ms %10.1f (%6.1f) ms %6.1f ms   %.1f / %.1f / %.1f / %.1f\n", heap,
                holes, f.giveBackMs, f.otherMs, f.otherBlockedMs, f.ownerMs, f.ownerBlockedMs, f.quietMs, f.fullMb,
                f.freedMb, f.afterMb, f.againMb);
            if (std::strcmp(heap, "program") == 0) {
                std::printf("  %-9s %7s longest blocked %.1f ms (target < %.0f ms); the reference (glibc's defaults "
                            "and malloc_trim): another thread %.1f ms, the holes' thread %.1f ms\n",
                            "", "", blocked, kBoundMs, reference.otherBlockedMs, reference.ownerBlockedMs);
                ok = ok && blocked < kBoundMs;
            }
        }
    }
    std::printf("  %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}

#pragma once
// Video decoders kept warm between ports. A decoder's first picture of a size costs its tables and
// picture buffers, freshly allocated and touched (page faults), several times a warm decode; a
// port closed and another opened (a channel switched in a window) hands its decoder on instead.
// Decoders are flushed before they are kept: a new stream starts at its own key frame and
// parameter sets, as on a fresh decoder. Only single-threaded decoders are kept, and few.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

struct AVCodecContext;

class CDecoderPool
{
public:
    using Clock = std::chrono::steady_clock;

    struct SLimits
    {
        size_t idle = 4;                                // decoders kept at most
        int64_t pixels = int64_t(2) * 1920 * 1088;      // their coded sizes together at most
        Clock::duration age = std::chrono::seconds(60); // one idle longer is freed at the next use
    };

    static CDecoderPool& Instance();
    explicit CDecoderPool(const SLimits& limits) : m_limits(limits) {}
    ~CDecoderPool();
    CDecoderPool(const CDecoderPool&) = delete;
    CDecoderPool& operator=(const CDecoderPool&) = delete;

    // The calling thread's most recently kept decoder of that codec id and thread count, or null.
    // Only its own: a decoder's memory is in the arena of the thread that made it, and one handed
    // to another thread would leave its old arena's holes and grow the new one on every drop and
    // return of a device. The ports' kept threads give the next port to the thread that closed the
    // last one, so a switched channel still finds its decoder.
    AVCodecContext* Take(int codecId, int threads);
    // Flushes and keeps the decoder, or frees it (more threads, over the limits); null after.
    void Give(AVCodecContext*& decoder);
    size_t IdleCount() const;

private:
    struct SIdle
    {
        AVCodecContext* decoder;
        int64_t pixels;
        Clock::time_point since;
        std::thread::id giver;
    };
    void FreeOldLocked(Clock::time_point now);

    const SLimits m_limits;
    mutable std::mutex m_mutex;
    std::deque<SIdle> m_idle; // oldest first
};

/*
 * Passes flushed video decoders from closed ports to newly opened ones. Give puts a decoder at the
 * back of a mutex-guarded queue and Take removes it again, so the queue and a port never own it
 * together. Ageing happens inside these two calls, without a timer.
 */
#include "decoderpool.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <vector>

CDecoderPool& CDecoderPool::Instance()
{
    // Never destroyed: a port closed while the process ends may still hand its decoder over.
    static CDecoderPool* pool = new CDecoderPool(SLimits());
    return *pool;
}

CDecoderPool::~CDecoderPool()
{
    for (SIdle& i : m_idle)
        avcodec_free_context(&i.decoder);
}

AVCodecContext* CDecoderPool::Take(int codecId, int threads)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FreeOldLocked(Clock::now());
    const std::thread::id self = std::this_thread::get_id();
    const auto found = std::find_if(m_idle.rbegin(), m_idle.rend(), [&](const SIdle& i) {
        return i.giver == self && i.decoder->codec_id == codecId && i.decoder->thread_count == threads;
    });
    if (found == m_idle.rend())
        return nullptr;
    AVCodecContext* d = found->decoder;
    // base() of a reverse iterator points one element further on, hence the next() to erase the
    // match itself.
    m_idle.erase(std::next(found).base());
    return d;
}

void CDecoderPool::Give(AVCodecContext*& decoder)
{
    if (!decoder)
        return;
    const int64_t pixels = int64_t(decoder->coded_width) * decoder->coded_height;
    if (decoder->thread_count != 1 || m_limits.idle == 0 || pixels > m_limits.pixels) {
        avcodec_free_context(&decoder);
        return;
    }
    // Outside the lock: what the stream left in the decoder goes now, its buffers stay.
    avcodec_flush_buffers(decoder);
    // Collected under the lock but freed after it, so other threads do not wait for the freeing.
    std::vector<AVCodecContext*> freed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read under the lock, so entries go in by rising time, as FreeOldLocked expects.
        const Clock::time_point now = Clock::now();
        FreeOldLocked(now);
        m_idle.push_back({decoder, pixels, now, std::this_thread::get_id()});
        int64_t total = 0;
        for (const SIdle& i : m_idle)
            total += i.pixels;
        // With the default limits two 1920x1088 decoders fit exactly and a third pushes out the
        // oldest. The new one stays: it is last and within the pixel limit by itself.
        while (m_idle.size() > m_limits.idle || total > m_limits.pixels) {
            total -= m_idle.front().pixels;
            freed.push_back(m_idle.front().decoder);
            m_idle.pop_front();
        }
    }
    decoder = nullptr;
    for (AVCodecContext* d : freed)
        avcodec_free_context(&d);
}

size_t CDecoderPool::IdleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle.size();
}

void CDecoderPool::FreeOldLocked(Clock::time_point now)
{
    // The queue is oldest first, so the loop can stop at the first entry that is young enough.
    while (!m_idle.empty() && now - m_idle.front().since > m_limits.age) {
        avcodec_free_context(&m_idle.front().decoder);
        m_idle.pop_front();
    }
}

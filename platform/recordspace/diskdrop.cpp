#include "diskdrop.h"

void CDiskDrop::Seen(const QString& folder, qint64 nowMs, qint64 free)
{
    if (free < 0)
        return; // not measured: the stretch goes on to the next look
    // Another folder, or a clock set back (a test's): what was measured says nothing now.
    if (folder != m_folder || (m_fromMs >= 0 && nowMs < m_fromMs)) {
        m_folder = folder;
        m_fromMs = -1;
        m_stretches.clear();
    }
    while (!m_stretches.isEmpty() && nowMs - m_stretches.constFirst().endMs > kSpanMs)
        m_stretches.removeFirst();
    const bool rose = free > m_lastFree;
    m_lastFree = free;
    if (m_fromMs < 0 || rose) {
        // The first look, or room made since: what fell before the removal is not known apart
        // from it, so a new stretch begins here.
        m_fromMs = nowMs;
        m_fromFree = free;
        return;
    }
    const qint64 ms = nowMs - m_fromMs;
    if (ms < kLeastMs)
        return;
    m_stretches.append({nowMs, (m_fromFree - free) * 1000 / ms});
    m_fromMs = nowMs;
    m_fromFree = free;
}

qint64 CDiskDrop::BytesPerSecond(qint64 nowMs) const
{
    qint64 fastest = 0;
    for (const Stretch& s : m_stretches)
        if (nowMs >= s.endMs && nowMs - s.endMs <= kSpanMs)
            fastest = qMax(fastest, s.bytesPerSecond);
    return fastest;
}

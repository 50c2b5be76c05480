#include "core/recordingwrites.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

#include <chrono>

namespace {

struct Measured
{
    QString path;
    qint64 beganMs = 0;
    qint64 windowMs = 0; // where the current window began
    qint64 windowSize = 0;
    qint64 lastRate = -1; // bytes a second of the last full window, -1 before one ended
};

QMutex g_mutex;
QHash<quint64, Measured> g_running;
quint64 g_nextId = 0;
CRecordingWrites::Clock g_clock;

qint64 NowMs()
{
    if (g_clock)
        return g_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 0 for a file not there yet (a recording before its first byte).
qint64 SizeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

qint64 Rate(qint64 bytes, qint64 ms)
{
    return ms > 0 ? qMax<qint64>(0, bytes) * 1000 / ms : 0;
}

} // namespace

CRecordingWrites::Entry::Entry(const QString& path)
{
    if (path.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    m_id = ++g_nextId;
    Measured m;
    m.path = path;
    m.beganMs = m.windowMs = NowMs();
    m.windowSize = SizeOf(path);
    g_running.insert(m_id, m);
}

CRecordingWrites::Entry::~Entry()
{
    End();
}

void CRecordingWrites::Entry::End()
{
    if (m_id == 0)
        return;
    QMutexLocker lock(&g_mutex);
    g_running.remove(m_id);
    m_id = 0;
}

CRecordingWrites::Entry::Entry(Entry&& other) noexcept : m_id(other.m_id)
{
    other.m_id = 0;
}

CRecordingWrites::Entry& CRecordingWrites::Entry::operator=(Entry&& other) noexcept
{
    if (this != &other) {
        End();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

qint64 CRecordingWrites::BytesPerSecond()
{
    QMutexLocker lock(&g_mutex);
    const qint64 now = NowMs();
    qint64 total = 0;
    for (Measured& m : g_running) {
        const qint64 size = SizeOf(m.path);
        const qint64 inWindow = now - m.windowMs;
        qint64 rate = 0;
        if (m.lastRate < 0 && inWindow < kWindowMs) {
            rate = Rate(size - m.windowSize, qMax(kFirstMs, inWindow));
        } else {
            if (inWindow >= kWindowMs) {
                m.lastRate = Rate(size - m.windowSize, inWindow);
                m.windowMs = now;
                m.windowSize = size;
            }
            const qint64 since = now - m.windowMs;
            rate = qMax(m.lastRate, since >= kFirstMs ? Rate(size - m.windowSize, since) : 0);
        }
        total += rate;
    }
    return total;
}

int CRecordingWrites::Running()
{
    QMutexLocker lock(&g_mutex);
    return int(g_running.size());
}

void CRecordingWrites::SetClock(Clock clock)
{
    QMutexLocker lock(&g_mutex);
    g_clock = std::move(clock);
}

/*
 * Estimates how many bytes must stay free by sampling file sizes and free disk space over time. An
 * Entry holds just an id; the samples live in m_running under m_mutex, which the recorders and the
 * asking thread share. Sizes and free space are read with the mutex released, so methods copy what
 * they need, measure, lock again and check that the entry is still as it was. RateOf turns a
 * sample into a rate, BytesPerSecond adds the rates up, and MarginBytes sets that sum against the
 * fall kept in m_drop.
 */
#include "writerate.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <limits>

namespace {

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

CWriteRate::Entry::Entry(CWriteRate& rate, const QString& path)
{
    if (path.isEmpty())
        return;
    // Measured before the lock: SizeNow takes the same mutex, which is not recursive.
    const qint64 size = rate.SizeNow(path);
    QMutexLocker lock(&rate.m_mutex);
    m_rate = &rate;
    m_id = ++rate.m_nextId;
    Measured m;
    m.path = path;
    m.windowMs = rate.NowMs();
    m.windowSize = size;
    rate.m_running.insert(m_id, m);
}

CWriteRate::Entry::~Entry()
{
    End();
}

void CWriteRate::Entry::End()
{
    // Null after a move or an earlier End, so ending twice does no harm.
    if (!m_rate)
        return;
    QMutexLocker lock(&m_rate->m_mutex);
    m_rate->m_running.remove(m_id);
    m_rate = nullptr;
    m_id = 0;
}

CWriteRate::Entry::Entry(Entry&& other) noexcept : m_rate(other.m_rate), m_id(other.m_id)
{
    other.m_rate = nullptr;
    other.m_id = 0;
}

CWriteRate::Entry& CWriteRate::Entry::operator=(Entry&& other) noexcept
{
    if (this != &other) {
        End();
        m_rate = other.m_rate;
        m_id = other.m_id;
        other.m_rate = nullptr;
        other.m_id = 0;
    }
    return *this;
}

void CWriteRate::Entry::MoveTo(const QString& path)
{
    if (!m_rate || path.isEmpty())
        return;
    QString before;
    {
        QMutexLocker lock(&m_rate->m_mutex);
        const auto it = m_rate->m_running.constFind(m_id);
        if (it == m_rate->m_running.cend())
            return;
        before = it->path;
    }
    // The old file is measured one last time, so bytes written since the last look still count in
    // the rate carried over.
    const qint64 ended = m_rate->SizeNow(before);
    const qint64 size = m_rate->SizeNow(path);
    QMutexLocker lock(&m_rate->m_mutex);
    const auto it = m_rate->m_running.find(m_id);
    if (it == m_rate->m_running.end())
        return;
    const qint64 now = m_rate->NowMs();
    // After 2000 ms and 400000 bytes this carries over 200000. lastRate is then no longer
    // negative, so the new file skips the first-window estimate and its rate cannot start below
    // this.
    it->lastRate = RateOf(*it, now, ended);
    it->path = path;
    it->windowMs = now;
    it->windowSize = size;
}

// Called with m_mutex held, as it reads m_clock; a clock that is set must not call back into
// methods that lock.
qint64 CWriteRate::NowMs() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 CWriteRate::SizeNow(const QString& path) const
{
    FileSize size;
    {
        QMutexLocker lock(&m_mutex);
        size = m_fileSize;
    }
    return size ? size(path) : SizeOf(path);
}

// Say a recording starts at size 0. At 500 ms with 100000 bytes it counts 100000, as the time is
// taken as 1000 ms. At 5000 ms with 1000000 bytes the window closes at 200000. At 6000 ms with
// 1500000 bytes the new window alone gives 500000, which wins over 200000.
qint64 CWriteRate::RateOf(Measured& m, qint64 now, qint64 size)
{
    const qint64 inWindow = now - m.windowMs;
    if (m.lastRate < 0 && inWindow < kWindowMs)
        return Rate(size - m.windowSize, qMax(kFirstMs, inWindow));
    if (inWindow >= kWindowMs) {
        m.lastRate = Rate(size - m.windowSize, inWindow);
        m.windowMs = now;
        m.windowSize = size;
    }
    const qint64 since = now - m.windowMs;
    return qMax(m.lastRate, since >= kFirstMs ? Rate(size - m.windowSize, since) : 0);
}

qint64 CWriteRate::BytesPerSecond()
{
    QHash<quint64, QString> paths;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
            paths.insert(it.key(), it->path);
    }
    QHash<quint64, qint64> sizes;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        sizes.insert(it.key(), SizeNow(it.value()));
    QMutexLocker lock(&m_mutex);
    const qint64 now = NowMs();
    qint64 total = 0;
    // An entry added since the paths were copied still has lastRate -1, which is raised to 0 so
    // that it takes nothing off the total.
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        // One that began or went on in another file meanwhile counts what it wrote until then.
        if (paths.value(it.key()) == it->path)
            total += RateOf(*it, now, sizes.value(it.key()));
        else
            total += qMax<qint64>(0, it->lastRate);
    }
    return total;
}

int CWriteRate::Running() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_running.size());
}

qint64 CWriteRate::MarginFor(qint64 bytesPerSecond, qint64 ms)
{
    // The rate is capped before it is multiplied: 50000000 bytes a second over 10000 ms gives
    // 335544320, not 500000000.
    return qBound<qint64>(0, bytesPerSecond, kMostBytesPerSecond) * qMax<qint64>(0, ms) / 1000;
}

qint64 CWriteRate::Look(const QString& folder)
{
    FreeSpace look;
    {
        QMutexLocker lock(&m_mutex);
        look = m_freeSpace;
    }
    // Looked at outside the lock: a slow disk does not hold the recorders' entries.
    const qint64 free = look ? look(folder) : FreeBytes(folder);
    QMutexLocker lock(&m_mutex);
    m_drop.Seen(folder, NowMs(), free);
    return free;
}

qint64 CWriteRate::MarginBytes(const QString& folder, qint64 ms)
{
    Look(folder);
    // Asked before locking, because BytesPerSecond locks by itself.
    const qint64 own = BytesPerSecond();
    QMutexLocker lock(&m_mutex);
    if (m_running.isEmpty())
        return 0;
    return MarginFor(qMax(own, m_drop.BytesPerSecond(NowMs())), ms);
}

qint64 CWriteRate::FreeBytes(const QString& folder)
{
    struct statvfs st;
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    // f_bavail is counted in f_frsize units; f_bsize stands in where that is 0.
    const quint64 block = st.f_frsize ? st.f_frsize : st.f_bsize;
    return qint64(qMin<quint64>(quint64(st.f_bavail) * block, quint64(std::numeric_limits<qint64>::max())));
}

void CWriteRate::SetFreeSpace(FreeSpace freeSpace)
{
    QMutexLocker lock(&m_mutex);
    m_freeSpace = std::move(freeSpace);
}

void CWriteRate::SetFileSize(FileSize fileSize)
{
    QMutexLocker lock(&m_mutex);
    m_fileSize = std::move(fileSize);
}

void CWriteRate::SetClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

#pragma once

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <chrono>
#include <functional>
#include <limits>

// Milliseconds of a monotonic clock. Replaceable so that time-outs can be tested without sleeping.
using LogicClock = std::function<qint64()>;

inline qint64 SteadyClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A thread-safe table of entries waiting for something (a reply, a resumption), keyed by an
// integer id. Every entry carries a deadline; entries past it are handed out by TakeExpired so
// that their owner can answer them instead of keeping them forever.
template <typename T>
class CPendingTable
{
public:
    static constexpr qint64 kDefaultTimeoutMs = 60000;

    CPendingTable() : m_clock(SteadyClockMs) {}

    void SetClock(LogicClock clock)
    {
        QMutexLocker lock(&m_mutex);
        m_clock = clock ? std::move(clock) : LogicClock(SteadyClockMs);
    }

    void SetTimeoutMs(qint64 ms)
    {
        QMutexLocker lock(&m_mutex);
        m_timeoutMs = ms;
    }

    qint64 Now() const
    {
        QMutexLocker lock(&m_mutex);
        return m_clock();
    }

    // Stores (or replaces) a copy under id, due after the table's time-out.
    void Store(int id, const T& value)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.insert(id, Entry{value, m_clock() + m_timeoutMs});
    }

    // Copies the entry out and erases it: 0, or -1 when absent (out untouched).
    int Take(int id, T& out)
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return -1;
        out = it->value;
        m_entries.erase(it);
        return 0;
    }

    bool Contains(int id) const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries.contains(id);
    }

    int Count() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_entries.size());
    }

    // Removes and returns every entry whose deadline has passed, in ascending id order.
    QVector<T> TakeExpired()
    {
        QMutexLocker lock(&m_mutex);
        QVector<T> out;
        const qint64 now = m_clock();
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->deadline <= now) {
                out.append(it->value);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    // Milliseconds until the earliest deadline (0 when one has passed), or -1 when empty.
    qint64 MsToNextDeadline() const
    {
        QMutexLocker lock(&m_mutex);
        if (m_entries.isEmpty())
            return -1;
        qint64 earliest = std::numeric_limits<qint64>::max();
        for (const Entry& e : m_entries)
            earliest = qMin(earliest, e.deadline);
        return qMax<qint64>(0, earliest - m_clock());
    }

    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    struct Entry
    {
        T value;
        qint64 deadline;
    };

    mutable QMutex m_mutex;
    QMap<int, Entry> m_entries;
    LogicClock m_clock;
    qint64 m_timeoutMs = kDefaultTimeoutMs;
};

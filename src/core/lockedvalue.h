#pragma once

#include <QMutex>
#include <QMutexLocker>

// A value that any thread may replace or copy out; used for process-wide hooks installed once.
template <typename T>
class CLockedValue
{
public:
    T Get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_value;
    }
    void Set(T value)
    {
        QMutexLocker lock(&m_mutex);
        m_value = std::move(value);
    }

private:
    mutable QMutex m_mutex;
    T m_value{};
};

#pragma once
// Counts, per thread, how often a unit looks at its injected clock. A test that must show that
// nothing happens while the clock stands still waits until every thread that reads the clock has
// looked at it again a few times, instead of sleeping for a guessed while.
#include "core/pendingtable.h"

#include <QtGlobal>

#include <map>
#include <mutex>
#include <thread>

class CClockLooks
{
public:
    using Looks = std::map<std::thread::id, int>;

    // The clock to inject: reads `clock` and counts the look.
    LogicClock Watch(LogicClock clock)
    {
        return [this, clock = std::move(clock)] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_looks[std::this_thread::get_id()];
            }
            return clock();
        };
    }

    Looks Now() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_looks;
    }

    // True once every thread of `before` (at least one) has looked `times` more times since.
    bool LookedAgain(const Looks& before, int times) const
    {
        if (before.empty())
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [thread, count] : before) {
            const auto it = m_looks.find(thread);
            if (it == m_looks.end() || it->second < count + times)
                return false;
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    Looks m_looks;
};

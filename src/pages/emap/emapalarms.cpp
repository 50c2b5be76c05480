/*
 * Keeps m_total equal to the sum of the counts in m_running, and drops a source or icon entry once
 * it is used up, so that Running can test for the key alone.
 */
#include "pages/emap/emapalarms.h"

void CEmapAlarms::Start(EmapItemKey::Key key, int source, int count)
{
    if (count <= 0)
        return;
    m_running[key][source] += count;
    m_total += count;
}

bool CEmapAlarms::End(EmapItemKey::Key key, int source)
{
    auto icon = m_running.find(key);
    if (icon == m_running.end())
        return false;
    auto it = icon->find(source);
    if (it == icon->end())
        return false;
    if (--it.value() == 0) {
        icon->erase(it);
        if (icon->isEmpty())
            m_running.erase(icon);
    }
    --m_total;
    return true;
}

bool CEmapAlarms::Handle(EmapItemKey::Key key, int source)
{
    auto icon = m_running.find(key);
    if (icon == m_running.end() || !icon->contains(source))
        return false;
    m_total -= icon->take(source);
    if (icon->isEmpty())
        m_running.erase(icon);
    return true;
}

void CEmapAlarms::Merge(EmapItemKey::Key key, const Starts& starts)
{
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
        // With 2 running and 5 in starts, 3 are added; with 5 running and 2 in starts the
        // difference is -3, which Start ignores.
        const int have = m_running.value(key).value(it.key());
        Start(key, it.key(), it.value() - have);
    }
}

CEmapAlarms::Starts CEmapAlarms::Take(EmapItemKey::Key key)
{
    const Starts starts = m_running.take(key);
    for (int count : starts)
        m_total -= count;
    return starts;
}

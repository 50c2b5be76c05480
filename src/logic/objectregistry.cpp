/*
 * Gives out ids and removes entries without regard to their type, under the same mutex as the
 * header's typed look-ups.
 */
#include "logic/objectregistry.h"

#include <limits>

// The static is built on the first call, and only once even when threads race for it.
CObjectRegistry* CObjectRegistry::GetInstance()
{
    static CObjectRegistry instance;
    return &instance;
}

int CObjectRegistry::AddEntry(std::shared_ptr<void> object, std::type_index type)
{
    QMutexLocker lock(&m_mutex);
    // After 2147483647 the counter goes back to 1, so 0 and negative ids never appear.
    do {
        m_lastId = m_lastId == std::numeric_limits<int>::max() ? 1 : m_lastId + 1;
    } while (m_entries.contains(m_lastId));
    m_entries.insert(m_lastId, Entry{std::move(object), type});
    return m_lastId;
}

bool CObjectRegistry::Remove(int id)
{
    std::shared_ptr<void> last; // released after the lock, so a destructor may use the registry
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    last = std::move(it->object);
    m_entries.erase(it);
    lock.unlock();
    return true;
}

bool CObjectRegistry::Contains(int id) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.contains(id);
}

int CObjectRegistry::Count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

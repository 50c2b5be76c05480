#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <typeindex>
#include <typeinfo>

// Process-wide table from 32-bit ids to objects, so that messages carry ids instead of memory
// addresses. Ids are positive (they fit the signed 32-bit message fields, 0 means "none"),
// increase, and are not handed out again until the counter wraps after 2^31 - 1 ids; a wrapped
// counter skips ids still in use. A look-up checks the type and hands out a shared pointer that
// keeps the object alive while in use; an id that was removed, never given or registered with
// another type resolves to null, which the receiver answers as an error.
class CObjectRegistry
{
public:
    static CObjectRegistry* GetInstance();

    CObjectRegistry() = default;
    CObjectRegistry(const CObjectRegistry&) = delete;
    CObjectRegistry& operator=(const CObjectRegistry&) = delete;

    // Registers the object and returns its id (0 only for a null object).
    template <typename T>
    int Add(std::shared_ptr<T> object)
    {
        if (!object)
            return 0;
        return AddEntry(std::static_pointer_cast<void>(std::shared_ptr<T>(std::move(object))),
                        std::type_index(typeid(T)));
    }

    // The object of that id if it was registered as a T; null otherwise.
    template <typename T>
    std::shared_ptr<T> Find(int id) const
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.constFind(id);
        if (it == m_entries.constEnd() || it->type != std::type_index(typeid(T)))
            return nullptr;
        return std::static_pointer_cast<T>(it->object);
    }

    // Removes the entry and returns its object (null when absent or of another type, which
    // leaves the entry in place).
    template <typename T>
    std::shared_ptr<T> Take(int id)
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end() || it->type != std::type_index(typeid(T)))
            return nullptr;
        auto object = std::static_pointer_cast<T>(it->object);
        m_entries.erase(it);
        lock.unlock();
        return object;
    }

    // Removes the entry whatever its type; false when absent.
    bool Remove(int id);
    bool Contains(int id) const;
    int Count() const;

private:
    struct Entry
    {
        std::shared_ptr<void> object;
        std::type_index type = std::type_index(typeid(void));
    };

    int AddEntry(std::shared_ptr<void> object, std::type_index type);

    mutable QMutex m_mutex;
    QHash<int, Entry> m_entries;
    int m_lastId = 0;
};

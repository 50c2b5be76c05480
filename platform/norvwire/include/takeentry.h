#pragma once
// Removal of a handle's entry from a map shared between threads.
#include <mutex>

namespace norvwire {

// Removes key from map under mutex and hands back what it held (an empty value when there was
// none), so the caller can close or drop it after the lock is released.
template <class Map>
typename Map::mapped_type TakeEntry(Map& map, std::mutex& mutex, const typename Map::key_type& key)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = map.find(key);
    if (it == map.end())
        return typename Map::mapped_type();
    auto value = std::move(it->second);
    map.erase(it);
    return value;
}

} // namespace norvwire

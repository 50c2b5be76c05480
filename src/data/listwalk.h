#pragma once

#include <memory>
#include <vector>

// First/next walk over an owning list with the cursor kept by the list's owner (-1: at the end), as
// every document object walks its children: one walk at a time per object.
namespace listwalk {

template <class T>
T* First(const std::vector<std::unique_ptr<T>>& list, int& cursor)
{
    cursor = list.empty() ? -1 : 0;
    return list.empty() ? nullptr : list[0].get();
}

template <class T>
T* Next(const std::vector<std::unique_ptr<T>>& list, int& cursor)
{
    if (cursor < 0)
        return nullptr;
    if (++cursor >= static_cast<int>(list.size())) {
        cursor = -1;
        return nullptr;
    }
    return list[cursor].get();
}

// Keeps a cursor on the same element after the element at `removed` left the list.
inline void Removed(int& cursor, int removed)
{
    if (cursor == removed)
        cursor = -1;
    else if (cursor > removed)
        --cursor;
}

} // namespace listwalk

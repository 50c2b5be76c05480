#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

// Helpers shared by the data documents.
namespace DataHelpers {

// atoi-style: optional blanks and sign, then the leading decimal digits; "12abc" is 12, no digits is 0.
// Values beyond 32 bits wrap like the unsigned form the documents write, so "4294967295" reads back as -1
// (LeadingInt in toolfunction.h shares the scanning but clamps, as the settings files want).
int32_t ToInt(const char* text);

// Whether a counter can move past id. An id from a file that leaves no room after it (the largest
// int32) is skipped or refused with a warning naming the document; true otherwise.
bool HasNextId(int32_t id, const char* document);

// Bounded, terminated copy into a fixed-size text field; never cuts a UTF-8 character in half.
// A null source gives an empty field.
void CopyText(char* dest, size_t size, const char* src);

template <size_t N>
inline void CopyText(char (&dest)[N], const char* src)
{
    CopyText(dest, N, src);
}

// One step of a walk over an int-keyed ordered map. The cursor is the next key to visit, so entries
// removed between steps cannot break the walk. Returns end() when the walk is over.
template <class Map>
auto StepWalk(Map& map, int* cursor, bool* valid) -> decltype(map.begin())
{
    if (!*valid)
        return map.end();
    auto it = map.lower_bound(*cursor);
    if (it == map.end() || it->first == std::numeric_limits<int>::max())
        *valid = false;
    if (it != map.end() && *valid)
        *cursor = it->first + 1;
    return it;
}

// Copies the value stored under key into out (when given); 0, or -1 when there is none.
template <class Map, class Key, class T>
int CopyOut(const Map& map, const Key& key, T* out)
{
    auto it = map.find(key);
    if (it == map.end())
        return -1;
    if (out)
        *out = it->second;
    return 0;
}

} // namespace DataHelpers

#pragma once

#include <algorithm>
#include <iterator>
#include <type_traits>

// Copies the named members of one record into another, arrays element by element: how a record
// copies the fields that describe it and leaves the others (reference counts, owners, buffers) as
// they are.
namespace MemberCopy {
template <class V>
void Assign(V& to, const V& from)
{
    if constexpr (std::is_array_v<V>)
        std::copy(std::begin(from), std::end(from), std::begin(to));
    else
        to = from;
}
} // namespace MemberCopy

template <class T, class... Values>
void CopyMembers(T& to, const T& from, Values T::*... members)
{
    (MemberCopy::Assign(to.*members, from.*members), ...);
}

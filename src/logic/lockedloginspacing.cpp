#include "logic/lockedloginspacing.h"

#include <algorithm>

qint64 CLockedLoginSpacing::After(int answers) const
{
    qint64 wait = std::max<qint64>(firstMs, 1);
    const qint64 longest = std::max(longestMs, wait);
    for (int i = 1; i < answers && wait < longest; ++i)
        wait *= 2;
    return std::min(wait, longest);
}

#pragma once

#include <QtGlobal>

// How long the login module waits before it tries again a device that locked or blacklisted the
// account: another client's failures, or an administrator, did that, not a wrong password of ours,
// so the same credentials go out again, but seldom enough that a device counting failures is not
// driven further by us. The defaults are the program's; tests give tiny ones.
struct CLockedLoginSpacing
{
    qint64 firstMs = 2 * 60 * 1000;    // after the first locked or blacklisted answer
    qint64 longestMs = 30 * 60 * 1000; // the wait doubles after each further one, up to this
    // The wait after the n-th locked or blacklisted answer in a row (n from 1).
    qint64 After(int answers) const;
};

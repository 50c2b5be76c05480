#pragma once

#include <QByteArray>
#include <QtGlobal>

// How long the login module waits before it tries again a device that locked or blacklisted the
// account: another client's failures, or an administrator, did that, not a wrong password of ours,
// so the same credentials go out again, but seldom enough that a device counting failures is not
// driven further by us. The defaults are the program's; tests give tiny ones.
struct CLockedLoginSpacing
{
    qint64 firstMs = Defaults().first;     // after the first locked or blacklisted answer
    qint64 longestMs = Defaults().longest; // the wait doubles after each further one, up to this
    // The wait after the n-th locked or blacklisted answer in a row (n from 1).
    qint64 After(int answers) const;

    struct Waits
    {
        qint64 first = 2 * 60 * 1000;
        qint64 longest = 30 * 60 * 1000;
    };
    // The program's waits: 2 and 30 minutes, or, so that a walk of the whole program sees the
    // tries within seconds, those the environment variable LUMORA_LOGIN_TEST_LOCKED_SPACING_MS
    // names ("<first>[,<longest>]", milliseconds). Read once.
    static const Waits& Defaults();
    // Reads "<first>[,<longest>]" (milliseconds, first at least 1); false leaves waits as it was.
    static bool Parse(const QByteArray& text, Waits* waits);
};

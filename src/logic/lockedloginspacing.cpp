/*
 * Works out the growing pause between logins to a device that locked the account. Defaults parses
 * the environment once through Parse, new objects start from its values, and After doubles the
 * first wait up to the longest.
 */
#include "logic/lockedloginspacing.h"

#include <QDebug>
#include <QList>

#include <algorithm>

qint64 CLockedLoginSpacing::After(int answers) const
{
    // At least 1, since doubling zero would never grow. With 2 and 30 minutes the waits are 2, 4,
    // 8, 16 and then 30, the doubled 32 being cut.
    qint64 wait = std::max<qint64>(firstMs, 1);
    const qint64 longest = std::max(longestMs, wait);
    for (int i = 1; i < answers && wait < longest; ++i)
        wait *= 2;
    return std::min(wait, longest);
}

const CLockedLoginSpacing::Waits& CLockedLoginSpacing::Defaults()
{
    static const Waits waits = [] {
        Waits w;
        const QByteArray text = qgetenv("LUMORA_LOGIN_TEST_LOCKED_SPACING_MS");
        if (!text.isEmpty() && !Parse(text, &w))
            qWarning().noquote() << "LUMORA_LOGIN_TEST_LOCKED_SPACING_MS is not \"<first>[,<longest>]\" in ms:" << text;
        return w;
    }();
    return waits;
}

bool CLockedLoginSpacing::Parse(const QByteArray& text, Waits* waits)
{
    const QList<QByteArray> parts = text.trimmed().split(',');
    if (parts.size() > 2)
        return false;
    bool ok = false;
    const qint64 first = parts[0].trimmed().toLongLong(&ok);
    if (!ok || first < 1)
        return false;
    qint64 longest = std::max(first, waits->longest);
    if (parts.size() == 2) {
        longest = parts[1].trimmed().toLongLong(&ok);
        if (!ok || longest < first)
            return false;
    }
    waits->first = first;
    waits->longest = longest;
    return true;
}

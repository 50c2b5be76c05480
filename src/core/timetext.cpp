/*
 * Formats moments with the header's patterns. Seconds become a local QDateTime first; a QDateTime
 * passed in is printed in its own time zone.
 */
#include "core/timetext.h"

#include <QDateTime>

QString CTimeText::DateTime(const QDateTime& when)
{
    return when.toString(QLatin1String(kDateTime));
}

QString CTimeText::DateTime(qint64 seconds)
{
    return DateTime(QDateTime::fromSecsSinceEpoch(seconds));
}

QString CTimeText::Range(const QDateTime& from, const QDateTime& to)
{
    return QStringLiteral("%1 - %2").arg(DateTime(from), DateTime(to));
}

// Without dates, a range past midnight reads like "23:50:00 - 00:10:00".
QString CTimeText::TimeRange(qint64 from, qint64 to)
{
    const QLatin1String f(kTime);
    return QStringLiteral("%1 - %2").arg(QDateTime::fromSecsSinceEpoch(from).toString(f),
                                         QDateTime::fromSecsSinceEpoch(to).toString(f));
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A device's alarm report written as "<width>:<set channels>", channels counted from 1 as the
// operator sees them, in ranges ("1-32,40"): that many bytes, 1 for each set channel.
inline QByteArray AlarmReportBytes(const QString& spec)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    QByteArray bytes(parts[0].toInt(), 0);
    for (const QString& range : parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = range.split(QLatin1Char('-'));
        for (int c = ends[0].toInt(); c <= ends.value(1, ends[0]).toInt(); ++c)
            bytes[c - 1] = 1;
    }
    return bytes;
}

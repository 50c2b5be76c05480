#include "sizewords.h"

#include <QList>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

const char* const kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
constexpr int kLastUnit = 6;

// The largest unit (a power of 1024) not above bytes.
int UnitOf(qint64 bytes)
{
    int unit = 0;
    for (quint64 b = quint64(qMax<qint64>(0, bytes)); b >= 1024 && unit < kLastUnit; b /= 1024)
        ++unit;
    return unit;
}

// The size a text of bytes in unit with decimals stands for, in that unit's smallest steps.
qint64 Rounded(qint64 bytes, int unit, int decimals)
{
    double value = double(qMax<qint64>(0, bytes));
    for (int i = 0; i < unit; ++i)
        value /= 1024;
    double step = 1;
    for (int i = 0; i < decimals && unit > 0; ++i)
        step /= 10;
    double whole = std::round(value / step) * step;
    for (int i = 0; i < unit; ++i)
        whole *= 1024;
    return whole >= 9.2e18 ? std::numeric_limits<qint64>::max() : std::llround(whole);
}

QString InUnit(qint64 bytes, int unit, int decimals)
{
    bytes = qMax<qint64>(0, bytes);
    if (unit == 0)
        return QStringLiteral("%1 bytes").arg(bytes);
    double value = double(bytes);
    for (int i = 0; i < unit; ++i)
        value /= 1024;
    return QStringLiteral("%1 %2").arg(QLocale::c().toString(value, 'f', decimals), QLatin1String(kUnits[unit]));
}

} // namespace

QString CSizeWords::Size(qint64 bytes)
{
    return InUnit(bytes, UnitOf(bytes), 1);
}

QPair<QString, QString> CSizeWords::Apart(qint64 first, qint64 second)
{
    first = qMax<qint64>(0, first);
    second = qMax<qint64>(0, second);
    const int top = UnitOf(qMax(first, second));
    const QPair<QString, QString> plain(Size(first), Size(second));
    // Apart only when the figures read differ: "1024.0 MB" is "1.0 GB".
    if (first == second || Rounded(first, UnitOf(first), 1) != Rounded(second, UnitOf(second), 1))
        return plain;
    // Both in the larger one's unit with more decimals, then in MB, then in bytes, which always
    // tell them apart.
    QList<QPair<int, int>> steps = {{top, 2}, {top, 3}};
    for (int decimals = 1; top > 2 && decimals <= 3; ++decimals)
        steps.append({2, decimals});
    for (const auto& [unit, decimals] : std::as_const(steps)) {
        if (unit == 0)
            break;
        const QPair<QString, QString> texts(InUnit(first, unit, decimals), InUnit(second, unit, decimals));
        if (texts.first != texts.second)
            return texts;
    }
    return {InUnit(first, 0, 0), InUnit(second, 0, 0)};
}

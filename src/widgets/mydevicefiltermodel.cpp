/*
 * Turns a bit mask into a regular expression with one character class, which the proxy then
 * applies to its rows.
 */
#include "widgets/mydevicefiltermodel.h"

#include <QRegularExpression>

CMyDeviceFilterModel::CMyDeviceFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
}

void CMyDeviceFilterModel::SetFilterFlags(int flags)
{
    QString letters;
    if (flags & 1)
        letters += QLatin1Char('R');
    if (flags & 2)
        letters += QLatin1Char('E');
    if (flags & 4)
        letters += QLatin1Char('D');
    if (flags & 8)
        letters += QLatin1Char('C');
    // Flags 5, bits 1 and 4, give [RD].
    setFilterRegularExpression(QRegularExpression(QLatin1Char('[') + letters + QLatin1Char(']')));
}

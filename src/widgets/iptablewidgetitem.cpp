#include "widgets/iptablewidgetitem.h"

CIPTableWidgetItem::CIPTableWidgetItem(const QString& text) : QTableWidgetItem(text, 0)
{
}

bool CIPTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    const qint64 mine = IpToNumber(text());
    const qint64 theirs = IpToNumber(other.text());
    // With just one invalid text the comparison below suffices, as -1 is less than any address.
    if (mine == -1 && theirs == -1)
        return QTableWidgetItem::operator<(other);
    return mine < theirs;
}

qint64 CIPTableWidgetItem::IpToNumber(const QString& text)
{
    int parts[4] = {0, 0, 0, 0};
    int part = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c == QChar(0))
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Stop before a part can grow past an octet: no overflow however long the text.
            if (++digits > 3)
                return -1;
            parts[part] = parts[part] * 10 + (c.unicode() - '0');
            if (parts[part] > 255)
                return -1;
        } else if (c == QLatin1Char('.')) {
            if (++part > 3)
                return -1;
            digits = 0;
        } else {
            return -1;
        }
    }
    return (qint64(quint32(parts[0]) << 24 | quint32(parts[1]) << 16 | quint32(parts[2]) << 8 | quint32(parts[3])));
}

#pragma once

#include <QTableWidgetItem>

// A table cell that sorts by IPv4 address value instead of by text. Texts that are not
// addresses sort before every address, and among themselves by text.
class CIPTableWidgetItem : public QTableWidgetItem
{
public:
    explicit CIPTableWidgetItem(const QString& text);

    bool operator<(const QTableWidgetItem& other) const override;

    // The address as 0..4294967295, or -1 when the text is not a dotted IPv4 address. Missing
    // and empty parts count as 0 ("10.1" is 10.1.0.0, "" is 0.0.0.0); a part of more than three
    // digits or above 255, a fifth part or any other character makes it -1.
    static qint64 IpToNumber(const QString& text);
};

#pragma once

#include <QLineEdit>

// One octet of an IPv4 address field: 0 to 255 in decimal, centred, without a frame.
class COneIPLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit COneIPLineEdit(QWidget* parent = nullptr);
};

#pragma once

#include <QString>

// One saved window of a view; every value is kept as the decimal text the live view wrote.
class CViewWndRecord
{
public:
    QString WndNo;
    QString RealPlayType;
    QString DevID;
    QString ChannelNo;
    QString PlayStatus;
    QString ShowType;
    QString NerverFocus;
};

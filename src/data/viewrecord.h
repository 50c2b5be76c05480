/*
 * Groups a layout's identifying texts with the list of its windows.
 */
#pragma once

#include "data/viewwndrecord.h"

#include <QList>
#include <QString>

// One saved live-view layout.
class CViewRecord
{
public:
    QString id;
    QString Groudid;
    QString ScreenNumber;
    QString Name;
    QList<CViewWndRecord> windows;
};

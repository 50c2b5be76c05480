#pragma once

#include <QSortFilterProxyModel>

// Filters device rows by kind letters in the filter column: flag 1 "R", 2 "E", 4 "D", 8 "C";
// a row passes when its text holds any letter of the set flags.
class CMyDeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CMyDeviceFilterModel(QObject* parent = nullptr);

    void SetFilterFlags(int flags);
};

#pragma once

#include "widgets/timedelegate.h"

// The stay time of a cruise point: whole seconds 5..255, the range the stored point keeps, so
// the table never shows a stay the device and the store would not keep.
class CCruiseStayDelegate : public TimeDelegate
{
    Q_OBJECT
public:
    explicit CCruiseStayDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

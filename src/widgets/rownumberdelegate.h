#pragma once

#include <QStyledItemDelegate>

// Draws a cell with its row's number (1 for the top row) in place of the item's text; the check
// box and everything else of the item stay. The number is never written into the item, so a
// paint changes no data and fires no change signal.
class CRowNumberDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the cell shows.
    static QString Text(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

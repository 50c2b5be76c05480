/*
 * Swaps the option's text after the base class has filled it, so model row 0 shows 1.
 */
#include "widgets/rownumberdelegate.h"

QString CRowNumberDelegate::Text(const QModelIndex& index)
{
    return QString::number(index.row() + 1);
}

void CRowNumberDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = Text(index);
    // The base class leaves this flag off for an item without text, and the style would then skip
    // the number.
    option->features |= QStyleOptionViewItem::HasDisplay;
}

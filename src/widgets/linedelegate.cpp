/*
 * Edits a cell in a line edit limited to 16 characters, copying the model's text in and the
 * accepted text back.
 */
#include "widgets/linedelegate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

CLineDelegate::CLineDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

QWidget* CLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    auto* edit = new QLineEdit(parent);
    // The editor owns the validator, so both are deleted together.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^.{0,16}$")), edit));
    return edit;
}

void CLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void CLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // An emptied editor leaves the model's old text in place, although the validator lets it be
    // empty.
    if (text.size() >= 1 && text.size() <= 16)
        model->setData(index, text, Qt::EditRole);
}

void CLineDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(index);
    // Leaves the cell's first 30 pixels uncovered: a cell 120 wide gets an editor 90 wide.
    editor->setGeometry(option.rect.adjusted(30, 0, 0, 0));
}

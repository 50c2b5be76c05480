/*
 * Lets a cell choose between two streams in a combo box. The cell's text selects the entry when
 * editing starts; on commit the entry's text and its number both go back to the model.
 */
#include "widgets/cmbstreamdelegate.h"

#include "widgets/comboboxdelegate.h"
#include "widgets/skinstyle.h"

#include <QComboBox>

CmbStreamDelegate::CmbStreamDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

QWidget* CmbStreamDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return MakeTallComboBox(parent, {{Translate("EventCfg.Main Stream"), 1}, {Translate("EventCfg.Sub Stream"), 2}});
}

void CmbStreamDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The match is by translated text, so the cell must hold the text in the language the entries
    // were built in.
    SelectComboText(static_cast<QComboBox*>(editor), index.data(Qt::EditRole).toString());
}

void CmbStreamDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    model->setData(index, box->currentText(), Qt::EditRole);
    // Text and number are two separate writes, so a listener to the first may still read the old
    // number.
    model->setData(index, box->currentData(), Qt::UserRole);
}

void CmbStreamDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    Q_UNUSED(index);
    editor->setGeometry(option.rect);
}

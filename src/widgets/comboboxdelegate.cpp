/*
 * Builds the combo boxes used as cell editors and a delegate that offers preset numbers in one.
 * Entries are made afresh for each editor, and both loading and saving go by the entry's text, not
 * its index.
 */
#include "widgets/comboboxdelegate.h"

#include "widgets/skinstyle.h"

#include <QComboBox>
#include <QPixmap>

namespace {
// A 1x24 transparent icon keeps every row of the drop-down at least 24 pixels high.
void AddTallItem(QComboBox* box, const QString& text, const QVariant& data = QVariant())
{
    QPixmap spacer(1, 24);
    spacer.fill(Qt::transparent);
    box->addItem(QIcon(spacer), text, data);
}
} // namespace

QComboBox* MakeTallComboBox(QWidget* parent, const QList<QPair<QString, QVariant>>& items)
{
    auto* box = new QComboBox(parent);
    for (const auto& item : items)
        AddTallItem(box, item.first, item.second);
    // Must match the spacer's size; otherwise the style's own icon size would apply to the rows.
    box->setIconSize(QSize(1, 24));
    return box;
}

void SelectComboText(QComboBox* box, const QString& text)
{
    // findText returns -1 when nothing matches, and index -1 leaves the box without a current
    // entry.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

ComboboxDelegate::ComboboxDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

QWidget* ComboboxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    QList<QPair<QString, QVariant>> items;
    // Read at each creation, so a change counts from the next editor on. The extra entry shifts
    // the indexes: preset 5 is at index 5 with it and at 4 without.
    if (hasNoneItem)
        items.append({Translate("EventCfg.None"), QVariant()});
    for (int preset = 1; preset <= 128; ++preset)
        items.append({QString::number(preset), QVariant()});
    return MakeTallComboBox(parent, items);
}

void ComboboxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    SelectComboText(static_cast<QComboBox*>(editor), index.data(Qt::EditRole).toString());
}

void ComboboxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

void ComboboxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    Q_UNUSED(index);
    editor->setGeometry(option.rect);
}

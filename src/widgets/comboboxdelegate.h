#pragma once

#include <QStyledItemDelegate>

// Preset number 1 to 128, optionally after an entry for no preset (hasNoneItem).
class ComboboxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ComboboxDelegate(QObject* parent = nullptr);

    bool hasNoneItem = false;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

class QComboBox;

// A combo box whose items are at least 24 pixels high (shared by the combo delegates).
QComboBox* MakeTallComboBox(QWidget* parent, const QList<QPair<QString, QVariant>>& items);
// Makes the item whose text equals text (exact, case-sensitive) current; none when no match.
void SelectComboText(QComboBox* box, const QString& text);

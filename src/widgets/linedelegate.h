#pragma once

#include <QStyledItemDelegate>

// Name of 1 to 16 characters; an empty entry keeps the old name. The editor leaves the item's first 30 pixels (its icon) visible.
class CLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CLineDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

/*
 * Edits a stream cell through a combo box that the view creates, fills, places and reads back
 * through these overrides.
 */
#pragma once

#include <QStyledItemDelegate>

// Stream of a channel: main (writes 1 to the user role) or sub (2).
class CmbStreamDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CmbStreamDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes two roles of one cell, so text and number stay paired.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

#pragma once

#include <QMimeData>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The payload of every tree-item drag (format "mydata"); its text is the source tree's tag.
// It keeps the dragged item as a place in its tree, not as an address: once the item or its
// tree is gone (or the item was moved), Item() gives null instead of a dangling pointer.
class MyMimeData : public QMimeData
{
    Q_OBJECT
public:
    MyMimeData();

    void SetItem(QTreeWidgetItem* item);
    QTreeWidgetItem* Item() const;
    // The tree that held the item when it was set; null once that tree is gone.
    QTreeWidget* SourceTree() const { return m_tree.data(); }

    bool hasFormat(const QString& format) const override;

private:
    QPointer<QTreeWidget> m_tree;
    QPersistentModelIndex m_index;
    QStringList m_formats;
};
